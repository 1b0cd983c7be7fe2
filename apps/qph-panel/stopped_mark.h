#pragma once

#include "control_cover.h"

// Lies over a control the operator has stopped and says so: a frame round the control, its
// elements dimmed, and a tab naming the state in the operator's language. The control's own
// drawing is untouched beneath, and presses go through to it as before, since stopping a control
// only halts its polling.
class StoppedMark : public ControlCover {
public:
    explicit StoppedMark(QWidget *control);
    // The mark over `control`, or nullptr before the control was first stopped.
    static StoppedMark *over(QWidget *control);
    // Shows `text` over `control`, making the mark on its first stop; an empty text hides it.
    static void mark(QWidget *control, const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
};
