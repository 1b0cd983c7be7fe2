/*
 * Wraps a variable store so that operator writes are accounted for. WriteVariable first reserves
 * room in the trail, then lets the store write, then passes the outcome to settle, which records
 * it and tells the observer. Reserving has to come first, because a write that has left cannot be
 * called back when the trail turns out to be full.
 */
#include "runtime/audit_trail.h"

#include "automation/runtime_error.h"
#include "automation/trap.h"
#include "runtime/hash_chain.h"
#include "runtime/modbus/unconfirmed_write.h"
#include "runtime/value_text.h"

namespace qph::runtime {

namespace {

constexpr const char *kSource = "VariableAccess";
// Bytes reserved for the next line; a line is far shorter.
constexpr std::size_t kLineRoom = 4096;

} // namespace

AuditTrail::AuditTrail(std::string path) : log_(std::move(path), std::make_unique<HashChain>()) {}

bool AuditTrail::reserve() { return log_.reserve(kLineRoom); }

const char *outcomeName(WriteOutcome outcome)
{
    switch (outcome) {
    case WriteOutcome::Delivered: return "delivered";
    case WriteOutcome::Refused: return "refused";
    case WriteOutcome::Unconfirmed: return "unconfirmed";
    }
    return "";
}

// Only a delivered write goes without a reason: `write "NAME" 8 delivered`, but `write "NAME" 8
// refused: "WHY"`.
std::string AuditTrail::entry(const std::string &name, const Variant &value, WriteOutcome outcome,
                              const std::string &reason)
{
    std::string line = "write " + quotedText(name) + " " + valueText(value) + " " + outcomeName(outcome);
    if (outcome != WriteOutcome::Delivered)
        line += ": " + quotedText(reason);
    return line;
}

bool AuditTrail::record(const std::string &name, const Variant &value, WriteOutcome outcome, const std::string &reason)
{
    return log_.append(timestampNow() + " " + entry(name, value, outcome, reason));
}

AuditedVariableAccess::AuditedVariableAccess(std::shared_ptr<VariableAccess> store, std::shared_ptr<AuditTrail> audit,
                                             WriteObserver observer, FallbackReport fallback)
    : store_(std::move(store)), audit_(std::move(audit)), observer_(std::move(observer)), fallback_(std::move(fallback))
{
}

Variant AuditedVariableAccess::ReadVariable(const std::string &name) { return store_->ReadVariable(name); }

void AuditedVariableAccess::WriteVariable(const std::string &name, Variant &value, Variant &result)
{
    // The store has not been called yet, so nothing was sent. Only the observer hears of this
    // refusal; no line is attempted in a trail that cannot take one.
    if (!audit_->reserve()) {
        tell(name, value, WriteOutcome::Refused);
        raise(err::PathFileAccess, "The audit trail " + audit_->path() + " cannot be written; the write was refused",
              kSource);
    }
    try {
        // The handler for UnconfirmedWrite must stand before the catch-all, or a write the machine
        // may have would be recorded as refused. Both rethrow the store's own exception, which
        // settle cannot replace because it is noexcept.
        store_->WriteVariable(name, value, result);
    } catch (const modbus::UnconfirmedWrite &unconfirmed) {
        settle(name, value, WriteOutcome::Unconfirmed, unconfirmed.info().description);
        throw;
    } catch (...) {
        settle(name, value, WriteOutcome::Refused, currentErrorInfo(std::current_exception()).description);
        throw;
    }
    settle(name, value, WriteOutcome::Delivered, {});
}

// The write's outcome stands whatever happens here.
void AuditedVariableAccess::settle(const std::string &name, const Variant &value, WriteOutcome outcome,
                                   const std::string &reason) noexcept
{
    try {
        // When record returns false, the same entry goes to the fallback, if one is set, without a
        // time.
        if (!audit_->record(name, value, outcome, reason) && fallback_)
            fallback_("The audit trail " + audit_->path() + " cannot be written; not recorded: " +
                      AuditTrail::entry(name, value, outcome, reason));
    } catch (...) {
    }
    // Outside the try block, so the observer is told even when recording failed or threw.
    tell(name, value, outcome);
}

void AuditedVariableAccess::tell(const std::string &name, const Variant &value, WriteOutcome outcome) noexcept
{
    try {
        if (observer_)
            observer_(name, value, outcome);
    } catch (...) {
    }
}

} // namespace qph::runtime
