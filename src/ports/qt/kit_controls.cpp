// The log's scroll bar and the poll timer.
#include "automation/runtime_error.h"
#include "ports/qt/kit_errors.h"
#include "ports/qt/kit_kinds.h"
#include "ports/qt/touch_scroll_bar_style.h"

#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace qph::qt {

namespace {

// The scroll bar of the log: range 1..max, five rows a page. NeuePos follows the operator's
// scrolling only; positions the control sets raise nothing.
class ScrollBar final : public KitElement {
public:
    ScrollBar(const KitContext &context, const ElementDesign &design, QScrollBar *bar)
        : KitElement(context, design, bar), bar_(bar)
    {
        bar_->setRange(1, 100);
        bar_->setPageStep(5);
        bar_->setSingleStep(1);
        QObject::connect(bar_, &QScrollBar::valueChanged, &anchor_, [this](int position) {
            if (controlSets_)
                return;
            Variant args[] = {Variant(static_cast<Int16>(position)), Variant(Int16(0)), Variant(Int16(0))};
            raiseEvent(args);
        });
    }
    std::string className() const override { return kitclass::ScrollBar; }

protected:
    std::optional<Variant> getOwn(const Member &member) override
    {
        if (member.is("Value", dispid::ScrollPosition))
            return Variant(static_cast<Int16>(bar().value()));
        if (member.is("Max", dispid::ScrollMax))
            return Variant(max_);
        if (member.is("LayoutTyp", dispid::ScrollLayoutTyp))
            return Variant(layoutTyp_);
        return std::nullopt;
    }

    bool setOwn(const Member &member, const Variant &value) override
    {
        if (member.is("Value", dispid::ScrollPosition)) {
            const Int16 position = toInteger(value);
            ControlSets guard(controlSets_);
            bar().setValue(position);
        } else if (member.is("Max", dispid::ScrollMax)) {
            max_ = toInteger(value);
            ControlSets guard(controlSets_);
            // The minimum stays 1: a smaller maximum leaves a range of one position.
            bar().setMaximum(std::max<int>(max_, 1));
        } else if (member.is("LayoutTyp", dispid::ScrollLayoutTyp)) {
            layoutTyp_ = toInteger(value);
        } else if (member.is("Refresh", dispid::ScrollRefresh)) {
            // The bar repaints itself whenever its range or position changes; repainting an
            // unchanged bar after every evaluation of the log would only cost time.
            toBoolean(value);
            liveWidget();
        } else {
            return false;
        }
        return true;
    }

private:
    struct ControlSets {
        explicit ControlSets(bool &flag) : flag_(flag), old_(flag) { flag_ = true; }
        ~ControlSets() { flag_ = old_; }
        bool &flag_;
        bool old_;
    };
    QScrollBar &bar() { return static_cast<QScrollBar &>(liveWidget()); }

    QPointer<QScrollBar> bar_;
    bool controlSets_ = false;
    Int16 max_ = 100;
    Int16 layoutTyp_ = 0;
};

// The poll timer: created disabled, its tick raises the event.
class Timer final : public KitElement {
public:
    Timer(const KitContext &context, const ElementDesign &design) : KitElement(context, design, nullptr)
    {
        timer_.setInterval(design.timerInterval > 0 ? design.timerInterval : 0);
        QObject::connect(&timer_, &QTimer::timeout, &anchor_, [this] { raiseEvent({}); });
    }
    std::string className() const override { return kitclass::Timer; }

protected:
    std::optional<Variant> getOwn(const Member &member) override
    {
        if (member.is("Enabled"))
            return Variant::boolean(timer_.isActive() ? True : False);
        if (member.is("Interval"))
            return Variant(static_cast<Int32>(timer_.interval()));
        return std::nullopt;
    }

    bool setOwn(const Member &member, const Variant &value) override
    {
        if (member.is("Enabled")) {
            // An interval of 0 keeps the timer off, as the automation timer does.
            if (toBoolean(value) != False && timer_.interval() > 0)
                timer_.start();
            else
                timer_.stop();
        } else if (member.is("Interval")) {
            const Int32 interval = toLong(value);
            if (interval < 0)
                raiseInvalidPropertyValue();
            timer_.setInterval(interval);
            if (interval == 0)
                timer_.stop();
        } else {
            return false;
        }
        return true;
    }

private:
    QTimer timer_;
};

} // namespace

std::shared_ptr<KitElement> createScrollBar(const KitContext &context, const ElementDesign &design, QWidget *container)
{
    auto *bar = new QScrollBar(Qt::Vertical, container);
    bar->setStyle(TouchScrollBarStyle::instance());
    return std::make_shared<ScrollBar>(context, design, bar);
}

std::shared_ptr<KitElement> createTimer(const KitContext &context, const ElementDesign &design)
{
    return std::make_shared<Timer>(context, design);
}

} // namespace qph::qt
