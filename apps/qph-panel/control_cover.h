#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// The amber of every state the panel lays over a control or puts on its bar for the operator to
// look at (an outage, a stop).
inline constexpr QColor kAttentionColour(255, 190, 0);

// A widget the panel lays over the whole of a control to say what the control cannot show itself
// (an outage, a stop). Made hidden, as a child of the control, so that it follows the control
// wherever it is placed and covers all of the control's elements.
class ControlCover : public QWidget {
public:
    QString text() const { return text_; }
    // Shows `text` over the whole control; an empty text hides the cover.
    void setText(const QString &text);

protected:
    ControlCover(QWidget *control, const QString &name);
    // The cover called `name` over `control`, or nullptr. By name: the panel builds without moc,
    // so findChild cannot tell a cover's class.
    static QWidget *find(QWidget *control, const QString &name);

private:
    QString text_;
};
