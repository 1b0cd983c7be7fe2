// The platform state a scenario sets, and the counting of failable calls.
#include "ports/trace/trace_platform.h"

#include "automation/runtime_error.h"

namespace qph::trace {

namespace {

// Holds the state that one run shares and changes it as directives arrive. apply stores variables,
// files and injected failures silently, and the other trace objects consult them when the control
// calls out. Failable calls are numbered in a single sequence, so a failure chosen by number
// depends on every earlier call. Event pump passes have their own count, which decides when a
// delayed host action runs.
constexpr double kFirstWriteTime = 45000;

void write(TraceFile &file, std::string bytes)
{
    file.exists = true;
    // Only content, existence and time change here; a file marked hidden or unreadable stays so
    // when it is written.
    file.bytes = std::move(bytes);
    // Each write is one second later than the last; the first ever sets the base time.
    if (file.timed) {
        ++file.seconds;
    } else {
        file.timed = true;
        file.base = kFirstWriteTime;
        file.seconds = 0;
    }
}

} // namespace

void Platform::print(const std::string &line) { out_ << line << '\n'; }

void Platform::countCall()
{
    // Incremented before the comparison, so the first call is number 1. The count moves past the
    // chosen number, so just that one call fails.
    ++calls_;
    if (failNth_ && *failNth_ == calls_)
        raise(err::InvalidCall);
}

void Platform::checkInjected(bool isSet, const std::string &element, const std::string &prop) const
{
    const auto &failing = isSet ? failingSets_ : failingGets_;
    // The property is compared in lower case, the element name exactly as given.
    if (failing.contains({element, propertyKey(prop)}))
        raise(err::NotSupported);
}

void Platform::pumpEvents()
{
    print("pump");
    // Counted before the search: an action registered after pass 2 with count 3 is stored under 5
    // and runs in the fifth pass.
    ++pumps_;
    // Taken out first: an action may itself register further actions or pump again.
    std::vector<std::shared_ptr<const Directive>> due;
    for (auto it = pumpActions_.begin(); it != pumpActions_.end();) {
        if (it->first == pumps_) {
            // The shared pointer is copied before the entry is erased, which keeps the directive
            // alive while it runs. Actions due at the same pass run in the order they were
            // registered.
            due.push_back(it->second);
            it = pumpActions_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto &action : due)
        if (runHostAction)
            runHostAction(*action);
}

void Platform::apply(const Directive &d)
{
    switch (d.op) {
    case Op::Var: variables[d.name] = d.values.at(0); break;
    case Op::FailRead: readFailures[d.name] = {d.number, d.text, "VariableAccess"}; break;
    case Op::HealRead: readFailures.erase(d.name); break;
    case Op::FailWrite: writeFailures[d.name] = {d.number, d.text, "VariableAccess"}; break;
    case Op::HealWrite: writeFailures.erase(d.name); break;
    case Op::FailVarAccess: varAccessFails = true; break;
    case Op::HealVarAccess: varAccessFails = false; break;
    case Op::FailSet: failingSets_.insert({d.name, propertyKey(d.prop)}); break;
    case Op::HealSet: failingSets_.erase({d.name, propertyKey(d.prop)}); break;
    case Op::FailGet: failingGets_.insert({d.name, propertyKey(d.prop)}); break;
    case Op::HealGet: failingGets_.erase({d.name, propertyKey(d.prop)}); break;
    // The parser puts the language code in prop and the text id in name.
    case Op::Text: texts[d.prop][d.name] = d.text; break;
    case Op::FailLookup: lookupFails = true; break;
    case Op::HealLookup: lookupFails = false; break;
    case Op::Picture: pictures[d.name] = {static_cast<float>(d.x), static_cast<float>(d.y)}; break;
    case Op::FailResolver: resolverFails = true; break;
    case Op::HealResolver: resolverFails = false; break;
    case Op::FileWrite: write(files[d.name], d.text); break;
    case Op::FileMtime: {
        TraceFile &file = files[d.name];
        // Setting a time does not make the file exist. With base 45000, the next write gives 45000
        // + 1/86400, one second later.
        file.timed = true;
        file.base = d.x;
        file.seconds = 0;
        break;
    }
    // A deleted file keeps its time, so that writing it again gives a later one.
    case Op::FileMissing: files[d.name].exists = false; break;
    case Op::FileHidden: files[d.name].hidden = true; break;
    case Op::FileUnreadable: files[d.name].unreadable = true; break;
    // Clears both marks but does not bring back a deleted file; that takes a new write.
    case Op::FilePresent:
        files[d.name].hidden = false;
        files[d.name].unreadable = false;
        break;
    case Op::Library:
        // Naming a library also ends an injected library failure.
        library = d.text;
        libraryFails = false;
        break;
    case Op::FailLibrary: libraryFails = true; break;
    case Op::HealLibrary: libraryFails = false; break;
    case Op::Screen: screen = {static_cast<float>(d.x), static_cast<float>(d.y)}; break;
    case Op::TextWidth: twipsPerCharacter = d.x; break;
    case Op::OnPump: pumpActions_.emplace_back(pumps_ + d.count, d.action); break;
    case Op::FailReporter: reporterFails = true; break;
    case Op::HealReporter: reporterFails = false; break;
    default: break; // host actions and init are the runner's
    }
}

} // namespace qph::trace
