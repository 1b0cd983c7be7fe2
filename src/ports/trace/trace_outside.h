#pragma once

#include "automation/automation_object.h"
#include "platform/outside_objects.h"
#include "ports/trace/trace_platform.h"

namespace qph::trace {

// The process variables of the scenario; a variable never set reads as Empty.
class TraceVariableAccess final : public VariableAccess {
public:
    explicit TraceVariableAccess(Platform &platform) : platform_(platform) {}
    Variant ReadVariable(const std::string &name) override;
    void WriteVariable(const std::string &name, Variant &value, Variant &result) override;

private:
    Platform &platform_;
};

// Picture names are their own paths on the recording platform.
class TracePathResolver final : public PathResolver {
public:
    explicit TracePathResolver(Platform &platform) : platform_(platform) {}
    std::string ResolvePath(const std::string &name) override;

private:
    Platform &platform_;
};

// The error reporter: ErrMessage and CloseMe are recorded.
class TraceErrorReporter final : public AutomationObject {
public:
    explicit TraceErrorReporter(Platform &platform) : platform_(platform) {}
    std::string className() const override { return "ErrorReporter"; }
    Variant call(const Member &member, std::span<Variant> args) override;

private:
    Platform &platform_;
};

} // namespace qph::trace
