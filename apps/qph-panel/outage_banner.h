#pragma once

#include "control_cover.h"

// Lies over a control whose machine's values are not current and says so. It takes every press
// and touch meant for the control, so that no answer is given from values the operator cannot
// trust; the control underneath goes on as before, with its old values.
class OutageBanner : public ControlCover {
public:
    // Made hidden, as the last child of `control`, so that it covers all of the control's elements.
    explicit OutageBanner(QWidget *control);
    // The banner over `control`, or nullptr before its machine's first outage.
    static OutageBanner *over(QWidget *control);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
