#include "runtime/audit/audit_trail.h"

#include "automation/runtime_error.h"
#include "protocol/handshake.h"
#include "automation/trap.h"
#include "runtime/audit/hash_chain.h"
#include "runtime/modbus/unconfirmed_write.h"
#include "runtime/files/value_text.h"

namespace qph::runtime {

namespace {

constexpr const char *kSource = "VariableAccess";
// The automation runtime's "Permission denied".
constexpr Int32 kPermissionDenied = 70;
// Bytes reserved for the next line; a line is far shorter.
constexpr std::size_t kLineRoom = 4096;

} // namespace

namespace {

std::unique_ptr<HashChain> newChain(HashChain *&kept)
{
    auto chain = std::make_unique<HashChain>();
    kept = chain.get();
    return chain;
}

} // namespace

AuditTrail::AuditTrail(std::string path) : log_(std::move(path), newChain(chain_)) {}
AuditTrail::AuditTrail(safe_open::Folder folder, const std::string &name)
    : log_(std::move(folder), name, newChain(chain_)) {}

bool AuditTrail::beginSession(std::string_view version, std::string_view project, std::string_view runFolder)
{
    // Opening the trail reads its last line back. Trails from before seq numbers had no end line.
    const bool ended = !reserve() || !chain_->lastHasSeq() || chain_->lastRecord() == kEnd;
    if (!ended && !note(kEndMissing, access::kAnyone))
        return false;
    return note(std::string(kSessionStart) + "version " + quotedText(version) + " project " + quotedText(project) + " run folder " +
                    quotedText(runFolder),
                access::kAnyone);
}

bool AuditTrail::endSession() { return note(std::string(kEnd), access::kAnyone); }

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

std::string AuditTrail::entry(const std::string &name, const Variant &value, WriteOutcome outcome,
                              const std::string &reason, std::string_view by)
{
    std::string line = "write " + quotedText(name) + " " + valueText(value) + " " + outcomeName(outcome);
    if (outcome != WriteOutcome::Delivered)
        line += ": " + quotedText(reason);
    return line + " by " + quotedText(by);
}

bool AuditTrail::record(const std::string &name, const Variant &value, WriteOutcome outcome, const std::string &reason,
                        std::string_view by)
{
    const std::string line = entry(name, value, outcome, reason, by);
    if (systemLog_)
        systemLog_->audit(line, std::string(by));
    return log_.append(isoTimestampNow() + " " + line);
}

bool AuditTrail::note(const std::string &event, std::string_view by)
{
    if (systemLog_)
        systemLog_->audit(event, std::string(by));
    return log_.append(isoTimestampNow() + " " + event);
}

AuditedVariableAccess::AuditedVariableAccess(std::shared_ptr<VariableAccess> store, std::shared_ptr<AuditTrail> audit,
                                             WriteObserver observer, FallbackReport fallback,
                                             std::shared_ptr<const access::Session> session, RefusalObserver refused,
                                             LateFailure late)
    : store_(std::move(store)), deferred_(std::dynamic_pointer_cast<modbus::DeferredWrites>(store_)),
      books_(std::make_shared<Books>(
          Books{std::move(audit), std::move(observer), std::move(fallback), std::move(late)})),
      session_(std::move(session)), refused_(std::move(refused))
{
}

Variant AuditedVariableAccess::ReadVariable(const std::string &name) { return store_->ReadVariable(name); }

void AuditedVariableAccess::WriteVariable(const std::string &name, Variant &value, Variant &result)
{
    // Taken once, so that the line names the operator the write was decided for.
    const std::string by = session_ ? session_->operatorName() : std::string(access::kAnyone);
    if (const auto refusal = session_ && protocol::IsAnswerWord(name) ? session_->refusal(access::Action::Answer) : std::nullopt) {
        books_->settle(name, value, WriteOutcome::Refused, *refusal, by);
        try {
            if (refused_)
                refused_(access::Action::Answer);
        } catch (...) {
            // The refusal is recorded already and is raised below; an observer's failure must not hide it.
        }
        raise(kPermissionDenied, *refusal, kSource);
    }
    if (!books_->audit->reserve()) {
        books_->tell(name, value, WriteOutcome::Refused);
        raise(err::PathFileAccess,
              "The audit trail " + books_->audit->path() + " cannot be written; the write was refused", kSource);
    }
    try {
        if (handOver(name, value, by)) {
            result = Variant::boolean(True);
            return;
        }
        store_->WriteVariable(name, value, result);
    } catch (const modbus::UnconfirmedWrite &unconfirmed) {
        books_->settle(name, value, WriteOutcome::Unconfirmed, unconfirmed.info().description, by);
        throw;
    } catch (...) {
        // Any other failure of the store counts as never sent: recorded as refused, then passed on.
        books_->settle(name, value, WriteOutcome::Refused, currentErrorInfo(std::current_exception()).description, by);
        throw;
    }
    books_->settle(name, value, WriteOutcome::Delivered, {}, by);
}

// True once a deferring store has the write; its outcome is recorded when it comes.
bool AuditedVariableAccess::handOver(const std::string &name, const Variant &value, const std::string &by)
{
    if (!deferred_)
        return false;
    return deferred_->writeLater(name, value, [books = books_, name, value, by](const modbus::WriteResult &written) {
        const WriteOutcome outcome = written.status == modbus::WriteStatus::Confirmed   ? WriteOutcome::Delivered
                                     : written.status == modbus::WriteStatus::Refused ? WriteOutcome::Refused
                                                                                      : WriteOutcome::Unconfirmed;
        books->settle(name, value, outcome, written.error, by);
        if (outcome == WriteOutcome::Delivered || !books->late)
            return;
        try {
            books->late(name, value, outcome, written.error);
        } catch (...) {
            // The trail has the outcome already; the report of it is all that is lost.
        }
    });
}

// The write's outcome stands whatever happens here.
void AuditedVariableAccess::Books::settle(const std::string &name, const Variant &value, WriteOutcome outcome,
                                          const std::string &reason, const std::string &by) noexcept
{
    try {
        if (!audit->record(name, value, outcome, reason, by) && fallback)
            fallback("The audit trail " + audit->path() + " cannot be written; not recorded: " +
                     AuditTrail::entry(name, value, outcome, reason, by));
    } catch (...) {
        // The write's outcome must stand; a record or fallback that throws loses the line unreported.
    }
    tell(name, value, outcome);
}

void AuditedVariableAccess::Books::tell(const std::string &name, const Variant &value, WriteOutcome outcome) noexcept
{
    try {
        if (observer)
            observer(name, value, outcome);
    } catch (...) {
        // The observer only shows the outcome; the trail has it already.
    }
}

} // namespace qph::runtime
