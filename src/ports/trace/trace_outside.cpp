// The outside objects of the recording platform: variable access, path resolver, error reporter.
#include "ports/trace/trace_outside.h"

#include "ports/trace/trace_values.h"

namespace qph::trace {

namespace {

// Stands in for the objects a control reaches outside itself, working on the shared Platform state
// that the scenario sets. Variable reads and writes and reporter calls run inside
// Platform::attempt, so they are counted and print either their result or a failure line. Variable
// access looks for an injected failure first, then goes to the real channel if one is set, else to
// the in-memory map.
void failIfInjected(const std::map<std::string, ErrorInfo> &failures, const std::string &name)
{
    const auto it = failures.find(name);
    if (it != failures.end())
        throw AutomationError(it->second);
}

// The report name is what follows the message's last "###".
std::string reportName(const Variant &message)
{
    if (message.type() != VarType::String)
        return "";
    // "Form###Save" gives "Save"; a text without the marker is used whole, and one that ends in
    // the marker gives an empty name.
    const std::string &text = message.string();
    const std::size_t marker = text.rfind("###");
    return marker == std::string::npos ? text : text.substr(marker + 3);
}

} // namespace

Variant TraceVariableAccess::ReadVariable(const std::string &name)
{
    const std::string head = "read " + quote(name);
    Variant value = platform_.attempt(head, [&] {
        failIfInjected(platform_.readFailures, name);
        if (platform_.processVariables)
            return platform_.processVariables->ReadVariable(name);
        const auto it = platform_.variables.find(name);
        // The lookup does not insert, so reading an unknown name leaves the map unchanged.
        return it == platform_.variables.end() ? Variant() : it->second;
    });
    platform_.print(head + " -> " + formatValue(value));
    return value;
}

void TraceVariableAccess::WriteVariable(const std::string &name, Variant &value, Variant &)
{
    // Formatted before the write because the channel gets value by non-const reference; the line
    // shows what was asked for.
    const std::string line = "write " + quote(name) + " " + formatValue(value);
    platform_.attempt(line, [&] {
        failIfInjected(platform_.writeFailures, name);
        if (platform_.processVariables) {
            Variant ignored;
            platform_.processVariables->WriteVariable(name, value, ignored);
            return;
        }
        platform_.variables[name] = value;
    });
    platform_.print(line);
}

std::string TracePathResolver::ResolvePath(const std::string &name)
{
    // Neither counted nor printed, so resolving a path does not shift the numbers of the failable
    // calls.
    if (platform_.resolverFails)
        raise(err::Unspecified, "Unspecified error", "PathResolver");
    return name;
}

Variant TraceErrorReporter::call(const Member &member, std::span<Variant> args)
{
    // Another argument count, like any other member, falls through to the base class at the end.
    if (member.is("ErrMessage") && args.size() == 5) {
        std::string line = "report " + quote(reportName(args[3]));
        for (const Variant &arg : args)
            line += " " + formatValue(arg);
        // The empty body exists to count the call and let it be the one chosen to fail; then the
        // report line is not printed.
        platform_.attempt(line, [] {});
        platform_.print(line);
        return {};
    }
    if (member.is("CloseMe") && args.empty()) {
        platform_.attempt("closeme", [] {});
        platform_.print("closeme");
        return {};
    }
    return AutomationObject::call(member, args);
}

} // namespace qph::trace
