#pragma once

#include "automation/variant.h"
#include "platform/outside_objects.h"
#include "runtime/append_log.h"

#include <functional>
#include <memory>
#include <string>

namespace qph::runtime {

// What became of an operator write.
enum class WriteOutcome {
    Delivered,   // the store holds it, or its controller confirmed it
    Refused,     // the machine does not have it: never sent, or its controller rejected it
    Unconfirmed, // sent, but not confirmed: the machine may have it
};
// "delivered", "refused", "unconfirmed": the outcome as the trail writes it.
const char *outcomeName(WriteOutcome outcome);

// The record of every operator write to a process variable: time, variable, value written and
// its outcome, one line each, so that no operator answer goes unaccounted for.
class AuditTrail {
public:
    // Its lines are chained by their hashes (runtime/hash_chain.h), across restarts and rotation.
    explicit AuditTrail(std::string path);
    const std::string &path() const { return log_.path(); }

    // Makes sure the trail can take the next line now: it opens for appending and has room for
    // a line reserved on its disk. False when it cannot, so the write must not go out.
    bool reserve();
    // "2026-12-22 08:15:07.123 write "NAME" 8 delivered sha256:HASH", "... refused: REASON
    // sha256:HASH" or "... unconfirmed: REASON sha256:HASH".
    // True once the whole line is on the disk; false, with the trail as it was, when it is not.
    bool record(const std::string &name, const Variant &value, WriteOutcome outcome, const std::string &reason = {});
    // The line without its time: `write "NAME" 8 delivered`.
    static std::string entry(const std::string &name, const Variant &value, WriteOutcome outcome,
                             const std::string &reason = {});
    void close() { log_.close(); }

private:
    AppendLog log_;
};

// The operator's writes to any store, accounted for in the audit trail: a write goes to the
// store only when the trail can take its line, and its line follows once its outcome is known.
// A write the trail cannot take fails with 75 (source "VariableAccess") and nothing is sent; a
// failure of the store is recorded (unconfirmed for a modbus::UnconfirmedWrite, else refused)
// and raised as it is. Reads pass through.
class AuditedVariableAccess : public VariableAccess {
public:
    // Told about every operator write and its outcome. What it throws is dropped.
    using WriteObserver = std::function<void(const std::string &name, const Variant &value, WriteOutcome outcome)>;
    // Gets a line about a write whose outcome the trail could not record after all.
    using FallbackReport = std::function<void(const std::string &line)>;

    AuditedVariableAccess(std::shared_ptr<VariableAccess> store, std::shared_ptr<AuditTrail> audit,
                          WriteObserver observer = {}, FallbackReport fallback = {});

    Variant ReadVariable(const std::string &name) override;
    void WriteVariable(const std::string &name, Variant &value, Variant &result) override;

private:
    void settle(const std::string &name, const Variant &value, WriteOutcome outcome,
                const std::string &reason) noexcept;
    void tell(const std::string &name, const Variant &value, WriteOutcome outcome) noexcept;

    std::shared_ptr<VariableAccess> store_;
    std::shared_ptr<AuditTrail> audit_;
    WriteObserver observer_;
    FallbackReport fallback_;
};

} // namespace qph::runtime
