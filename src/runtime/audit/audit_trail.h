#pragma once

#include "access/session.h"
#include "automation/variant.h"
#include "platform/outside_objects.h"
#include "platform/shown_texts.h"
#include "runtime/files/append_log.h"
#include "runtime/audit/hash_chain.h"
#include "runtime/audit/journal_copy.h"
#include "runtime/audit/trail.h"
#include "runtime/modbus/deferred_writes.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>
#include <memory>
#include <string>

namespace qph::runtime {

// The record of every operator write to a process variable: time, variable, value written and
// its outcome, one line each, so that no operator answer goes unaccounted for.
class AuditTrail final : public Trail {
public:
    // Its lines are chained by their hashes (runtime/audit/hash_chain.h), across restarts and rotation.
    explicit AuditTrail(std::string path);
    // The trail `name` of a folder held open (runtime/files/append_log.h).
    AuditTrail(safe_open::Folder folder, const std::string &name);
    const std::string &path() const { return log_.path(); }
    std::string where() const override { return log_.path(); }
    bool keptByPanel() const override { return true; }

    // Makes sure the trail can take the next line now: it opens for appending and has room for
    // a line reserved on its disk. False when it cannot, so the write must not go out.
    bool reserve() override;
    // "2026-12-22 08:15:07.123 write "NAME" 8 delivered by "OPERATOR" sha256:HASH",
    // "... refused: REASON by ..." or "... unconfirmed: REASON by ...". OPERATOR is the signed-in
    // operator's account, or "anyone" where the project lets anyone answer.
    // True once the whole line is on the disk; false, with the trail as it was, when it is not.
    // With `forSeq`, the line ends in " for seq N": the outcome of the `sending` line N.
    bool record(const std::string &name, const Variant &value, WriteOutcome outcome, const std::string &reason = {},
                std::string_view by = access::kAnyone, std::optional<std::uint64_t> forSeq = std::nullopt) override;
    // The write-ahead line of a write about to leave: `sending write "NAME" 8 by "OPERATOR"`, for
    // a machine's answer word `sending write "NAME" 8 machine "M1" key "OK" by "OPERATOR"`, and
    // with what the operator saw `... key "OK" order "T" state "T" language "de" by ...`. Its
    // seq once it is on the disk; nullopt when it is not, so the write must not go out.
    std::optional<std::uint64_t> sending(const std::string &name, const Variant &value, std::string_view by,
                                         const AnswerShown *shown = nullptr) override;
    // Another event of the operator's, such as `sign-in "mara"`; true once it is on the disk.
    bool note(const std::string &event, std::string_view by) override;
    // The line without its time and hash: `write "NAME" 8 delivered by "anyone"`.
    static std::string entry(const std::string &name, const Variant &value, WriteOutcome outcome,
                             const std::string &reason = {}, std::string_view by = access::kAnyone,
                             std::optional<std::uint64_t> forSeq = std::nullopt);
    // The panel's start: `panel started: version "V" project "P" run folder "F"`, after a line
    // `the last session ended without a sign-out/end` when the trail does not end in the end
    // line of the session before. A `sending` line without its outcome gets one first:
    // `unconfirmed: the panel ended before the outcome for seq N`; `unconfirmed` holds those N.
    // True once the lines are on the disk.
    bool beginSession(std::string_view version, std::string_view project, std::string_view runFolder,
                      std::vector<std::uint64_t> *unconfirmed = nullptr) override;
    // The panel's end: `panel closed`.
    bool endSession() override;
    static constexpr std::string_view kEnd = kSessionEnd;
    static constexpr const char *kEndMissing = "the last session ended without a sign-out/end";
    static constexpr std::string_view kUnconfirmedAtStart = "unconfirmed: the panel ended before the outcome";
    void close() { log_.close(); }
    // The seq and hash of the trail's last line as this writer knows it, for a record of the
    // trail's end kept apart from the file: the trail service's check for a rewrite.
    struct End {
        std::uint64_t seq = 0; // 0: no line yet
        std::string hash;
    };
    End end() const;
    // Every line, once it is on the disk, also goes to the system journal, sealed and whole.
    // Set before the trail is used.
    void copyTo(std::shared_ptr<JournalCopy> copy);
    // Told after each line is on the disk, on the thread that wrote it, so that whoever sends the
    // trail on (plant_store/forwarder.h) need not look for it. Set before the first line.
    void afterEachLine(std::function<void()> durable) { durable_ = std::move(durable); }

private:
    bool append(const std::string &record, std::string_view by);
    // ` machine "M1" key "OK"` (with ` order … state … language …` when shown) for an answer
    // word, else "".
    static std::string meaning(const std::string &name, const Variant &value, const AnswerShown *shown);
    std::vector<std::uint64_t> sentWithoutOutcome() const;

    HashChain *chain_; // owned by log_
    AppendLog log_;
    mutable std::mutex mutex_; // a line and the seq it got, together
    std::shared_ptr<JournalCopy> copy_;
    std::function<void()> durable_;
};

// The operator's writes to any store, accounted for in the audit trail: a write goes to the
// store only once its `sending` line is on the disk, and its outcome's line, naming that line's
// seq, follows once the outcome is known.
// With a session, each line names its operator, and an answer the operator may not give is
// refused (70, "sign in to answer"), recorded as refused and never sent.
// A write the trail cannot take fails with 75 (source "VariableAccess") and nothing is sent; a
// failure of the store is recorded (unconfirmed for a modbus::UnconfirmedWrite, else refused)
// and raised as it is. Reads pass through.
// A store that is also a modbus::DeferredWrites has its writes awaited off the caller's thread:
// WriteVariable returns once the write is handed over; its `sending` line is written on the
// store's writer thread just before the write leaves, so the trail never holds the caller, and
// a write whose line cannot be written is refused there, never sent. Its outcome's line, the
// observer and, for a failure, the late-failure observer follow on that thread. With a trail not
// kept by the panel (a round trip to its keeper), every other store's writes go the same way,
// on a thread of the decorator's own (runtime/audit/deferring_store.h).
// With `shown`, the sending line of an answer says what the control of that machine showed at
// the press (empty texts where none showed its values).
class AuditedVariableAccess : public VariableAccess {
public:
    // Told about every operator write and its outcome. What it throws is dropped.
    using WriteObserver = std::function<void(const std::string &name, const Variant &value, WriteOutcome outcome)>;
    // Gets a line about a write whose outcome the trail could not record after all.
    using FallbackReport = std::function<void(const std::string &line)>;
    // Told of an answer refused for want of the right, so that the panel can say why on screen.
    // What it throws is dropped.
    using RefusalObserver = std::function<void(access::Action action)>;
    // Told of a deferred write that failed after WriteVariable had returned: nobody else hears
    // of it. Called on the thread that learned it; what it throws is dropped.
    using LateFailure = std::function<void(const std::string &name, const Variant &value, WriteOutcome outcome,
                                           const std::string &reason)>;

    AuditedVariableAccess(std::shared_ptr<VariableAccess> store, std::shared_ptr<Trail> audit,
                          WriteObserver observer = {}, FallbackReport fallback = {},
                          std::shared_ptr<const access::Session> session = nullptr, RefusalObserver refused = {},
                          LateFailure late = {}, std::shared_ptr<const ShownTexts> shown = nullptr);

    Variant ReadVariable(const std::string &name) override;
    void WriteVariable(const std::string &name, Variant &value, Variant &result) override;

private:
    // What an outcome is recorded with; shared with the writes still awaited, which may end
    // after this decorator.
    struct Books {
        std::shared_ptr<Trail> audit;
        WriteObserver observer;
        FallbackReport fallback;
        LateFailure late;
        void settle(const std::string &name, const Variant &value, WriteOutcome outcome, const std::string &reason,
                    const std::string &by, std::optional<std::uint64_t> forSeq = std::nullopt) noexcept;
        void tell(const std::string &name, const Variant &value, WriteOutcome outcome) noexcept;
        // The write-ahead line; its seq, or nullopt when the trail cannot take it now.
        std::optional<std::uint64_t> writeAhead(const std::string &name, const Variant &value, const std::string &by,
                                                const std::optional<AnswerShown> &shown) noexcept;
        std::string cannotWrite() const;
    };
    // What the operator saw of the machine `name` answers; nullopt for no answer, or no screen.
    std::optional<AnswerShown> shownAt(const std::string &name) const;
    bool handOver(const std::string &name, const Variant &value, const std::string &by,
                  const std::optional<AnswerShown> &shown);

    std::shared_ptr<VariableAccess> store_;
    std::shared_ptr<modbus::DeferredWrites> deferred_; // store_ itself, when it defers writes
    std::shared_ptr<modbus::DeferredWrites> ownWriter_; // for what store_ writes at once, with a trail kept elsewhere
    std::shared_ptr<Books> books_;
    std::shared_ptr<const access::Session> session_;
    RefusalObserver refused_;
    std::shared_ptr<const ShownTexts> shown_;
};

} // namespace qph::runtime
