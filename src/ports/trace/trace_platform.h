#pragma once

#include "automation/runtime_error.h"
#include "automation/variant.h"
#include "platform/site.h"
#include "ports/trace/trace_scenario.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qph::trace {

// One file of the recording platform.
struct TraceFile {
    bool exists = false;
    bool hidden = false;
    bool unreadable = false;
    std::string bytes;
    // The modification time is kept as a base and whole seconds after it, so that many writes
    // do not add up rounding errors.
    bool timed = false;
    double base = 0;
    std::int64_t seconds = 0;
    double modified() const { return base + static_cast<double>(seconds) / 86400.0; }
};

// Everything a run shares between the controls it creates: the transcript, the count of
// failable calls, and the platform state the scenario sets (variables, files, pictures, texts,
// injected failures). A `new` control gets a fresh site on the same platform.
class Platform {
public:
    Platform(std::ostream &out, std::optional<std::int64_t> failNth) : out_(out), failNth_(failNth) {}

    // One transcript line.
    void print(const std::string &line);

    // A failable call: counts it, fails it with 5 when it is the chosen one, then runs it; a
    // failure of the call prints `head -> fails N` and goes on to the caller.
    template <class Call>
    auto attempt(const std::string &head, Call &&call) -> decltype(call())
    {
        try {
            countCall();
            return call();
        } catch (const AutomationError &error) {
            print(head + " -> fails " + std::to_string(error.number()));
            throw;
        }
    }
    std::int64_t calls() const { return calls_; }

    // Applies a platform-state directive.
    void apply(const Directive &directive);

    // Fails with 438 when the scenario made this get or set of the element fail.
    void checkInjected(bool isSet, const std::string &element, const std::string &prop) const;

    // One pass of the event pump: the line, then the host actions due at this pass.
    void pumpEvents();
    std::function<void(const Directive &)> runHostAction;

    // The run is the host of its controls: they share its outside objects, and no later run sees them.
    HostContext hostContext;

    std::map<std::string, Variant> variables;
    // When set, the process variables live there (a real channel, such as Modbus) instead of in
    // `variables`; reads and writes are recorded all the same.
    std::shared_ptr<VariableAccess> processVariables;
    std::map<std::string, ErrorInfo> readFailures, writeFailures;
    bool varAccessFails = false, resolverFails = false, reporterFails = false, lookupFails = false,
         libraryFails = false;
    std::map<std::string, std::map<std::string, std::string>> texts; // language → id → text
    std::string language = "de";
    std::map<std::string, std::pair<float, float>> pictures;        // name → width, height (twips)
    std::map<std::string, TraceFile> files;
    std::string library = "QuenloParameterHandling";
    ScreenMetrics screen;
    double twipsPerCharacter = 100;

private:
    void countCall();

    std::ostream &out_;
    std::optional<std::int64_t> failNth_;
    std::int64_t calls_ = 0;
    std::set<std::pair<std::string, std::string>> failingSets_, failingGets_; // element, property key
    std::int64_t pumps_ = 0;
    std::vector<std::pair<std::int64_t, std::shared_ptr<const Directive>>> pumpActions_;
};

} // namespace qph::trace
