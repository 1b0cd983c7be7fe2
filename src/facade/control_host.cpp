/*
 * Puts one control on a Qt parent widget and drives it by member name, through the property and
 * method calls its site offers. Services supplies the site with what the runtime offers and, where
 * the embedder gave an observer, wraps each error reporter it makes. A report then goes first to
 * the observer and after it to the runtime's own reporter. The public methods turn plain integers
 * into the 16- and 32-bit variants the control takes.
 */
#include <QuenloParameterHandling/control_host.h>

#include "facade/runtime_private.h"

#include "automation/trap.h"
#include "layout/mglobal_layout.h"
#include "ports/qt/qt_site.h"
#include "runtime/runtime_services.h"

#include <QWidget>

#include <array>
#include <exception>
#include <utility>

QUENLO_PARAMETER_HANDLING_BEGIN_NAMESPACE

namespace {

using qph::Member;
using qph::Variant;

// The runtime's error reporter, whose reports the host's observer hears of as well.
class ObservedReporter final : public qph::AutomationObject {
public:
    // `inner` may be null; `observer` must not be empty, which Services checks before it makes
    // one.
    ObservedReporter(qph::ObjectRef inner, ControlHost::ReportObserver observer)
        : inner_(std::move(inner)), observer_(std::move(observer))
    {
    }
    std::string className() const override { return "ObservedReporter"; }

    Variant call(const Member &member, std::span<Variant> args) override
    {
        // Another member, or ErrMessage with a different number of arguments, goes to the inner
        // reporter without the observer hearing of it; tell() indexes up to args[4] and relies on
        // this count.
        if (member.is("ErrMessage") && args.size() == 5)
            tell(args);
        return inner_ ? inner_->call(member, args) : Variant();
    }

private:
    // ErrMessage(number, description, source, message, first); the message ends in the procedure.
    void tell(std::span<Variant> args)
    {
        // The conversions stand inside the try as well, so an argument that does not convert costs
        // the observer its report but not the log. The procedure is what follows the last '#':
        // "a#b#Start" gives "Start". Without a '#', rfind gives npos, npos + 1 wraps to 0, and the
        // whole message is taken.
        try {
            const std::string message = qph::toString(args[3]);
            observer_(ControlReport{int(qph::toLong(args[0])), qph::toString(args[1]), qph::toString(args[2]),
                                    message.substr(message.rfind('#') + 1), qph::toBoolean(args[4]) != qph::False});
        } catch (const std::exception &) {
            // The embedder's observer failed: the report still reaches the runtime's log below.
        }
    }

    qph::ObjectRef inner_;
    ControlHost::ReportObserver observer_;
};

class Services final : public qph::runtime::RuntimeServices {
public:
    Services(qph::runtime::HmiRuntime &runtime, ControlHost::ReportObserver observer)
        : RuntimeServices(runtime), observer_(std::move(observer))
    {
    }
    qph::ObjectRef createErrorReporter() override
    {
        qph::ObjectRef reporter = RuntimeServices::createErrorReporter();
        if (!observer_)
            return reporter;
        // The observer is copied, not moved, so that a later call can still wrap its reporter.
        return std::make_shared<ObservedReporter>(std::move(reporter), observer_);
    }

private:
    ControlHost::ReportObserver observer_;
};

// Keeps what the name's look-up reports; the name alone is wanted.
class QuietSink final : public qph::ErrorSink {
public:
    void ReportError(double, const std::string &, const std::string &, const std::string &) noexcept override {}
};

} // namespace

struct ControlHost::Private {
    // The site is built on the services, so they must be declared before it: they are then
    // constructed first and destroyed last.
    Services services;
    qph::qt::QtSite site;

    Private(qph::runtime::HmiRuntime &runtime, QWidget *parent, ReportObserver reports)
        : services(runtime, std::move(reports)), site(services, parent)
    {
    }
};

ControlHost::ControlHost(Runtime &runtime, QWidget *parent, ReportObserver reports)
    : d(std::make_unique<Private>(*runtime.d->hmi, parent, std::move(reports)))
{
}

ControlHost::~ControlHost() = default;

QWidget *ControlHost::widget() const { return d->site.widget(); }

// The control reports what fails inside a member itself; these members all exist, so nothing
// reaches the embedder.
void ControlHost::setMachine(int machine) { d->site.control().set(Member("Maschine"), Variant(qph::Int16(machine))); }
// Starting and stopping are the two values of one property, not two methods.
void ControlHost::start() { d->site.control().set(Member("Start"), Variant::boolean(qph::True)); }
void ControlHost::stop() { d->site.control().set(Member("Start"), Variant::boolean(qph::False)); }

void ControlHost::setFrame(int left, int top, int width, int height)
{
    // The call takes a span of modifiable variants, so the arguments need an array that lives
    // until it returns; their order is left, top, width, height.
    std::array<Variant, 4> frame{Variant(qph::Int32(left)), Variant(qph::Int32(top)), Variant(qph::Int32(width)),
                                 Variant(qph::Int32(height))};
    d->site.control().call(Member("Rahmen"), frame);
}

std::string ControlHost::libraryName() const
{
    QuietSink sink;
    return qph::HoleOCXNamen(d->site, sink);
}

QUENLO_PARAMETER_HANDLING_END_NAMESPACE
