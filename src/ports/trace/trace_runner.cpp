// Runs a scenario: parses it whole, then drives one control (or a `new` one) on the recording
// platform, directive by directive.
#include "ports/trace/trace_runner.h"

#include "control/parameter_h.h"
#include "ports/trace/trace_platform.h"
#include "ports/trace/trace_scenario.h"
#include "ports/trace/trace_site.h"
#include "ports/trace/trace_values.h"
#include "server/server.h"

#include <memory>
#include <ostream>
#include <vector>

namespace qph::trace {

namespace {

std::shared_ptr<ParameterH> createControl(Site &site) { return server::createControl(site); }

// Host actions go to the newest control, while platform state is shared by all of them. A host
// action reaches hostAction either from the scenario or from the platform's event pump, possibly
// while an earlier action is still running.
class Run {
public:
    Run(std::ostream &out, const Options &options) : platform_(out, options.failNth)
    {
        // Set before the first control exists, so an action due at a pump pass is echoed and its
        // errors caught just like one from the scenario itself.
        platform_.runHostAction = [this](const Directive &d) { hostAction(d); };
        newControl();
    }

    ~Run()
    {
        // Controls before the sites they use.
        controls_.clear();
        sites_.clear();
    }

    void directive(const Directive &d)
    {
        // Init is kept apart from the other silent directives because it changes the current
        // control's elements or surface, which the platform does not hold.
        if (isHostAction(d.op))
            hostAction(d);
        else if (d.op == Op::Init)
            init(d);
        else
            platform_.apply(d);
    }

    Platform &platform() { return platform_; }

private:
    // An old control is not terminated and stays alive: an action may arrive while it is
    // still inside one of its own procedures.
    void newControl()
    {
        // The site comes first because the control is built on a reference to it. Both are held by
        // pointer, so growing the vectors moves neither, even while an older control is still
        // running.
        sites_.push_back(std::make_unique<TraceSite>(platform_));
        controls_.push_back(createControl(*sites_.back()));
    }

    TraceSite &site() { return *sites_.back(); }
    ParameterH &control() { return *controls_.back(); }

    void init(const Directive &d)
    {
        try {
            // "UserControl" stands for the control's own surface; any other name is looked up
            // among the elements the newest control created.
            if (d.name == "UserControl") {
                site().traceSurface().init(d.prop, d.values.at(0));
            } else if (TraceElement *element = site().element(d.name)) {
                element->init(d.prop, d.values.at(0));
            } else {
                platform_.print("# no element " + d.name);
            }
        } catch (const AutomationError &error) {
            platform_.print("# init " + d.name + " " + d.prop + ": " + error.info().description);
        }
    }

    // Raises an element's event, or says that it has none.
    void raise(const std::string &name, std::span<Variant> args)
    {
        // A missing element and one without an event give the same transcript line, and the run
        // goes on.
        TraceElement *element = site().element(name);
        if (!element || !element->raiseEvent(args))
            platform_.print("# " + name + " raises no event");
    }

    void hostAction(const Directive &d)
    {
        // Echoed before it is performed, so the lines the action causes follow it in the
        // transcript.
        platform_.print("> " + d.written);
        // The control must never throw into its host; if it does, the transcript says so.
        try {
            perform(d);
        } catch (const AutomationError &error) {
            platform_.print("# the host caught " + std::to_string(error.number()) + " " +
                            quote(error.info().description));
        } catch (const std::exception &error) {
            platform_.print("# the host caught " + quote(error.what()));
        }
    }

    void perform(const Directive &d)
    {
        switch (d.op) {
        case Op::Maschine: control().set(Member(dispid::Maschine), d.values.at(0)); break;
        // The scenario's integer is handed to the control as a Boolean.
        case Op::Start: control().set(Member(dispid::Start), Variant::boolean(d.values.at(0).integer())); break;
        case Op::Rahmen: {
            // The call takes a span of writable values, and the directive is const, so it gets a
            // copy.
            std::vector<Variant> args = d.values;
            control().call(Member(dispid::Rahmen), args);
            break;
        }
        case Op::Tick: {
            TraceElement *timer = site().element("Timer");
            // A tick reaches the control only through an existing timer that is enabled; otherwise
            // the transcript notes it and nothing is raised.
            if (timer && timer->enabled())
                raise("Timer", {});
            else
                platform_.print("# timer is off");
            break;
        }
        case Op::Press: raise(d.name, {}); break;
        case Op::Scroll: {
            std::vector<Variant> args = {d.values.at(0), Variant(Int16(0)), Variant(Int16(0))};
            raise("LogScrollBar", args);
            break;
        }
        case Op::Language: {
            // The language changes before the event is raised, so whatever handles the event
            // already reads the new one.
            platform_.language = d.name;
            std::vector<Variant> args = {Variant(Int32(0))};
            raise("VWSLanguage", args);
            break;
        }
        case Op::Resize: control().UserControl_Resize(); break;
        case Op::Show: control().UserControl_Show(); break;
        case Op::Terminate: control().UserControl_Terminate(); break;
        // From here on, directives address the new control; the old one keeps its site and its
        // place in the vectors.
        case Op::New: newControl(); break;
        default: break;
        }
    }

    // Declared first and so destroyed last, since the sites hold references to it.
    Platform platform_;
    std::vector<std::unique_ptr<TraceSite>> sites_;
    std::vector<std::shared_ptr<ParameterH>> controls_;
};

} // namespace

int runScenario(const std::string &scenario, std::ostream &out, std::ostream &err, const Options &options)
{
    auto parsed = parseScenario(scenario);
    // A parse error returns before a Run exists, so nothing has been written to the transcript.
    if (const ParseError *error = std::get_if<ParseError>(&parsed)) {
        err << "qph-trace: " << error->line << ": " << error->reason << "\n";
        return 2;
    }
    const auto &directives = std::get<std::vector<Directive>>(parsed);
    {
        // The inner block destroys the controls and sites before the flush, so anything they still
        // write to the transcript is flushed too.
        Run run(out, options);
        for (const Directive &d : directives)
            run.directive(d);
        run.platform().print("# end of scenario");
        if (options.countCalls)
            run.platform().print("# calls " + std::to_string(run.platform().calls()));
    }
    out.flush();
    return 0;
}

} // namespace qph::trace
