#pragma once

#include <QAbstractButton>
#include <QString>

// A compact mark on the operator's bar for something whose state the operator must be able to read
// at any width: a short text (a machine's designation) beside a symbol on the colour of its state,
// so that the state reads without the colour too. Where the bar has no room for the whole short
// text it is cut with "…"; the whole sentence ("M1: no connection since 14:03:27") is a touch away:
// a press on the mark says it in the bar's note.
class BarMark : public QAbstractButton {
public:
    enum class State {
        Good,      // a tick on green
        Attention, // a clock on amber: there, but not as it should be
        Fault,     // a cross on red
    };

    BarMark(const QString &name, QWidget *parent);

    // Shows `shortText` in the look of `state`; `sentence` is what a press on the mark says.
    void set(const QString &shortText, State state, const QString &sentence);
    QString shortText() const { return text(); }
    QString sentence() const { return sentence_; }
    State state() const { return state_; }
    // What the mark shows of its short text at its present width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int symbolPixels() const;
    int textPixels(const QString &text) const;
    // The room the text has beside the symbol, at `width`.
    int textRoom(int width) const;

    QString sentence_;
    State state_ = State::Good;
};
