#pragma once

#include <QComboBox>

// A choice on the operator's bar: as wide as `characters` characters whatever its items, its list's
// rows as tall as the bar's keys. A long page name or language name is cut short on the bar with
// "…" (its list shows it whole) rather than pushing the bar's keys off the screen.
class TouchChoice : public QComboBox {
public:
    TouchChoice(const QString &name, int characters, QWidget *bar);
    // What the choice shows of its current item at its present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
