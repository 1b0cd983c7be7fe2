#pragma once

#include <QApplication>

// The panel's application object. It counts the events being delivered, so that the panel can
// tell when one arrives inside the delivery of another, as during a control's own pass of
// pending events, where a control's code is still on the stack.
class PanelApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
    static bool nested() { return depth_ > 1; }

private:
    static inline int depth_ = 0;
};
