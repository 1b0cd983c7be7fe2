#include "ports/qt/drag_scrolling.h"

#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace qph::qt {

namespace {

// One notch of a wheel, in the eighths of a degree that Qt reports.
constexpr int kNotch = 120;

class DragScroller final : public QObject {
public:
    DragScroller(QWidget &area, QScrollBar &bar, std::function<int()> stepHeight)
        : QObject(&area), bar_(&bar), stepHeight_(std::move(stepHeight))
    {
        area.installEventFilter(this);
        area.setProperty(kTakesDrags, true);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: return press(static_cast<QMouseEvent &>(*event));
        case QEvent::MouseMove: return move(static_cast<QMouseEvent &>(*event));
        case QEvent::MouseButtonRelease: return release(static_cast<QMouseEvent &>(*event));
        case QEvent::Wheel: return wheel(static_cast<QWheelEvent &>(*event));
        default: return false;
        }
    }

private:
    bool press(QMouseEvent &event)
    {
        if (event.button() != Qt::LeftButton || !usable())
            return false;
        dragging_ = true;
        lastY_ = event.globalPosition().y();
        dragged_ = 0;
        event.accept();
        return true;
    }

    bool move(QMouseEvent &event)
    {
        if (!dragging_)
            return false;
        const int height = stepHeight_ ? stepHeight_() : 0;
        const qreal y = event.globalPosition().y();
        // Dragging up brings later rows into view, as a finger pushes a list.
        dragged_ += lastY_ - y;
        lastY_ = y;
        // Past the end the rows stay put and the finger's way back starts from there.
        if (height > 0 && usable())
            spend(dragged_, height, true);
        event.accept();
        return true;
    }

    bool release(QMouseEvent &event)
    {
        if (!dragging_ || event.button() != Qt::LeftButton)
            return false;
        dragging_ = false;
        event.accept();
        return true;
    }

    bool wheel(QWheelEvent &event)
    {
        if (!usable())
            return false;
        // A fine wheel or a touch pad sends parts of a notch; they add up to whole rows.
        wheeled_ += event.angleDelta().y();
        // Turned towards the operator (negative), the wheel brings later rows.
        spend(wheeled_, kNotch, false);
        event.accept();
        return true;
    }

    // One step of the bar for each whole unit in `pending`, which keeps the rest; at an end of
    // the bar the rest is dropped. Nothing of this filter is touched once it went away in a step.
    void spend(qreal &pending, qreal unit, bool positiveIsLater)
    {
        const QPointer<DragScroller> alive(this);
        while (std::abs(pending) >= unit) {
            const bool positive = pending > 0;
            pending -= positive ? unit : -unit;
            const bool moved = step(positive == positiveIsLater);
            if (!alive)
                return;
            if (!moved)
                pending = 0;
        }
    }

    bool usable() const { return bar_ && bar_->isEnabled() && !bar_->isHidden(); }

    // One step of the bar; false when it is already at that end. The bar's listeners run inside
    // it and may pump events, so the bar, and this filter, may be gone afterwards.
    bool step(bool later)
    {
        if (!bar_)
            return false;
        const int before = bar_->value();
        bar_->triggerAction(later ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
        return bar_ && bar_->value() != before;
    }

    QPointer<QScrollBar> bar_;
    std::function<int()> stepHeight_;
    bool dragging_ = false;
    qreal lastY_ = 0;
    qreal dragged_ = 0;
    qreal wheeled_ = 0;
};

} // namespace

void scrollByDragging(QWidget &area, QScrollBar &bar, std::function<int()> stepHeight)
{
    new DragScroller(area, bar, std::move(stepHeight));
}

bool takesDrags(const QWidget *at)
{
    for (; at; at = at->parentWidget())
        if (at->property(kTakesDrags).toBool())
            return true;
    return false;
}

} // namespace qph::qt
