#include "runtime/audit/audit_trail.h"

#include "automation/runtime_error.h"
#include "protocol/handshake.h"
#include "automation/trap.h"
#include "runtime/audit/deferring_store.h"
#include "runtime/audit/hash_chain.h"
#include "runtime/modbus/unconfirmed_write.h"
#include "runtime/files/value_text.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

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

namespace {

constexpr std::string_view kSending = "sending ";
constexpr std::string_view kForSeq = " for seq ";

} // namespace

std::vector<std::uint64_t> AuditTrail::sentWithoutOutcome() const
{
    std::vector<std::uint64_t> open;
    // Read where the trail is written: beneath the run folder held open, not by its path again.
    const int fd = log_.openForReading();
    FILE *const file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!file) {
        if (fd >= 0)
            ::close(fd);
        return open;
    }
    char *buffer = nullptr;
    std::size_t capacity = 0;
    for (ssize_t got; (got = ::getline(&buffer, &capacity, file)) >= 0;) {
        std::string line(buffer, static_cast<std::size_t>(got));
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        const auto sealed = splitSealed(line);
        if (!sealed)
            continue;
        const std::string_view record = recordOf(sealed->text);
        if (const auto seq = seqOf(line); seq && record.starts_with(kSending))
            open.push_back(*seq);
        else if (const auto mark = record.rfind(kForSeq); mark != std::string_view::npos)
            if (const auto settled = seqOf("seq " + std::string(record.substr(mark + kForSeq.size())) + " "))
                std::erase(open, *settled);
    }
    std::free(buffer);
    std::fclose(file);
    return open;
}

bool AuditTrail::beginSession(std::string_view version, std::string_view project, std::string_view runFolder,
                              std::vector<std::uint64_t> *unconfirmed)
{
    // Opening the trail reads its last line back. Trails from before seq numbers had no end line.
    const bool ended = !reserve() || !chain_->lastHasSeq() || chain_->lastRecord() == kEnd;
    for (const std::uint64_t seq : sentWithoutOutcome()) {
        if (!note(std::string(kUnconfirmedAtStart) + std::string(kForSeq) + std::to_string(seq), access::kAnyone))
            return false;
        if (unconfirmed)
            unconfirmed->push_back(seq);
    }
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
                              const std::string &reason, std::string_view by, std::optional<std::uint64_t> forSeq)
{
    std::string line = "write " + quotedText(name) + " " + valueText(value) + " " + outcomeName(outcome);
    if (outcome != WriteOutcome::Delivered)
        line += ": " + quotedText(reason);
    line += " by " + quotedText(by);
    return forSeq ? line + std::string(kForSeq) + std::to_string(*forSeq) : line;
}

bool AuditTrail::record(const std::string &name, const Variant &value, WriteOutcome outcome, const std::string &reason,
                        std::string_view by, std::optional<std::uint64_t> forSeq)
{
    std::lock_guard lock(mutex_);
    return append(entry(name, value, outcome, reason, by, forSeq), by);
}

std::string AuditTrail::meaning(const std::string &name, const Variant &value, const AnswerShown *shown)
{
    const auto parts = protocol::IsAnswerWord(name) ? protocol::ParseHandshakeName(name) : std::nullopt;
    if (!parts)
        return {};
    const char *key = "none";
    try {
        key = protocol::AnswerKeyName(toInteger(value));
    } catch (...) {
        // A value no answer word holds means no key; the store refuses it.
    }
    std::string said = " machine " + quotedText(parts->designation) + " key " + quotedText(key);
    if (shown)
        said += " order " + quotedText(shown->order) + " state " + quotedText(shown->state) + " language " +
                quotedText(shown->language);
    return said;
}

std::optional<std::uint64_t> AuditTrail::sending(const std::string &name, const Variant &value, std::string_view by,
                                                 const AnswerShown *shown)
{
    std::lock_guard lock(mutex_);
    if (!append(std::string(kSending) + "write " + quotedText(name) + " " + valueText(value) + meaning(name, value, shown) +
                    " by " + quotedText(by),
                by))
        return std::nullopt;
    return chain_->next() - 1;
}

AuditTrail::End AuditTrail::end() const
{
    std::lock_guard lock(mutex_);
    return {chain_->next() - 1, chain_->head()};
}

bool AuditTrail::note(const std::string &event, std::string_view by)
{
    std::lock_guard lock(mutex_);
    return append(event, by);
}

bool AuditTrail::append(const std::string &record, std::string_view)
{
    const bool durable = log_.append(isoTimestampNow() + " " + record);
    if (durable && durable_)
        durable_();
    return durable;
}

void AuditTrail::copyTo(std::shared_ptr<JournalCopy> copy)
{
    copy_ = std::move(copy);
    // The chain sees each line once it is on the disk, the torn mark and a continuation too.
    chain_->onAccepted([copy = copy_.get()](std::string_view sealedLine) {
        if (copy)
            copy->send(sealedLine);
    });
}

AuditedVariableAccess::AuditedVariableAccess(std::shared_ptr<VariableAccess> store, std::shared_ptr<Trail> audit,
                                             WriteObserver observer, FallbackReport fallback,
                                             std::shared_ptr<const access::Session> session, RefusalObserver refused,
                                             LateFailure late, std::shared_ptr<const ShownTexts> shown)
    : store_(std::move(store)), deferred_(std::dynamic_pointer_cast<modbus::DeferredWrites>(store_)),
      books_(std::make_shared<Books>(
          Books{std::move(audit), std::move(observer), std::move(fallback), std::move(late)})),
      session_(std::move(session)), refused_(std::move(refused)), shown_(std::move(shown))
{
    if (!books_->audit->keptByPanel())
        ownWriter_ = std::make_shared<DeferringStore>(store_);
}

Variant AuditedVariableAccess::ReadVariable(const std::string &name) { return store_->ReadVariable(name); }

std::optional<AnswerShown> AuditedVariableAccess::shownAt(const std::string &name) const
{
    const auto parts = shown_ && protocol::IsAnswerWord(name) ? protocol::ParseHandshakeName(name) : std::nullopt;
    if (!parts)
        return std::nullopt;
    const auto shown = shown_->of(parts->designation);
    return shown ? AnswerShown{shown->order, shown->state, shown->language} : AnswerShown{};
}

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
    // Taken at the press: by the time the write leaves, the screen may show something else.
    const std::optional<AnswerShown> shown = shownAt(name);
    try {
        if (handOver(name, value, by, shown)) {
            result = Variant::boolean(True);
            return;
        }
    } catch (...) {
        // Refused before it was handed over: nothing was sent and no sending line written.
        books_->settle(name, value, WriteOutcome::Refused, currentErrorInfo(std::current_exception()).description, by);
        throw;
    }
    const auto sent = books_->writeAhead(name, value, by, shown);
    if (!sent) {
        books_->tell(name, value, WriteOutcome::Refused);
        raise(err::PathFileAccess, books_->cannotWrite(), kSource);
    }
    try {
        store_->WriteVariable(name, value, result);
    } catch (const modbus::UnconfirmedWrite &unconfirmed) {
        books_->settle(name, value, WriteOutcome::Unconfirmed, unconfirmed.info().description, by, sent);
        throw;
    } catch (...) {
        // Any other failure of the store counts as never sent: recorded as refused, then passed on.
        books_->settle(name, value, WriteOutcome::Refused, currentErrorInfo(std::current_exception()).description, by,
                       sent);
        throw;
    }
    books_->settle(name, value, WriteOutcome::Delivered, {}, by, sent);
}

// True once a deferring store has the write; its sending line is written on the store's writer
// thread as the write leaves, and its outcome is recorded when it comes.
bool AuditedVariableAccess::handOver(const std::string &name, const Variant &value, const std::string &by,
                                     const std::optional<AnswerShown> &shown)
{
    if (!deferred_ && !ownWriter_)
        return false;
    // Both run on the writer's thread, one after the other.
    auto sent = std::make_shared<std::optional<std::uint64_t>>();
    auto leaving = [books = books_, name, value, by, shown, sent]() -> std::string {
        *sent = books->writeAhead(name, value, by, shown);
        return *sent ? std::string() : books->cannotWrite();
    };
    auto settled = [books = books_, name, value, by, sent](const modbus::WriteResult &written) {
        const WriteOutcome outcome = written.status == modbus::WriteStatus::Confirmed   ? WriteOutcome::Delivered
                                     : written.status == modbus::WriteStatus::Refused ? WriteOutcome::Refused
                                                                                      : WriteOutcome::Unconfirmed;
        books->settle(name, value, outcome, written.error, by, *sent);
        if (outcome == WriteOutcome::Delivered || !books->late)
            return;
        try {
            books->late(name, value, outcome, written.error);
        } catch (...) {
            // The trail has the outcome already; the report of it is all that is lost.
        }
    };
    if (deferred_ && deferred_->writeLater(name, value, settled, leaving))
        return true;
    return ownWriter_ && ownWriter_->writeLater(name, value, std::move(settled), std::move(leaving));
}

std::optional<std::uint64_t> AuditedVariableAccess::Books::writeAhead(const std::string &name, const Variant &value,
                                                                      const std::string &by,
                                                                      const std::optional<AnswerShown> &shown) noexcept
{
    try {
        return audit->reserve() ? audit->sending(name, value, by, shown ? &*shown : nullptr) : std::nullopt;
    } catch (...) {
        // A trail that fails to say counts as one that cannot take the line: the write stays unsent.
        return std::nullopt;
    }
}

std::string AuditedVariableAccess::Books::cannotWrite() const
{
    return "The audit trail " + audit->where() + " cannot be written; the write was refused";
}

// The write's outcome stands whatever happens here.
void AuditedVariableAccess::Books::settle(const std::string &name, const Variant &value, WriteOutcome outcome,
                                          const std::string &reason, const std::string &by,
                                          std::optional<std::uint64_t> forSeq) noexcept
{
    try {
        if (!audit->record(name, value, outcome, reason, by, forSeq) && fallback)
            fallback("The audit trail " + audit->where() + " cannot be written; not recorded: " +
                     AuditTrail::entry(name, value, outcome, reason, by, forSeq));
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
