#pragma once

#include "access/rights.h"
#include "automation/variant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qph::runtime {

// What became of an operator write.
enum class WriteOutcome {
    Delivered,   // the store holds it, or its controller confirmed it
    Refused,     // the machine does not have it: never sent, or its controller rejected it
    Unconfirmed, // sent, but not confirmed: the machine may have it
};
// "delivered", "refused", "unconfirmed": the outcome as the trail writes it.
const char *outcomeName(WriteOutcome outcome);

// What the operator saw when they answered: the order and state texts as the control showed
// them, in the language it showed them in. The machine and the key come from the answer word.
struct AnswerShown {
    std::string order;
    std::string state;
    std::string language;
};

// The record of the operator's writes and of the panel's sessions, whoever keeps it: the panel
// itself (AuditTrail, a file of its own account) or the trail service, which the panel's account
// cannot write past. docs/audit.md has the lines. Safe to use from any thread.
class Trail {
public:
    virtual ~Trail() = default;

    // Where the trail is kept, for messages: a file's path, or the service's socket.
    virtual std::string where() const = 0;
    // True when the trail is kept by the panel's own account, which could rewrite it.
    virtual bool keptByPanel() const = 0;

    // Makes sure the trail can take the next line now; false when it cannot, so the write must
    // not go out.
    virtual bool reserve() = 0;
    // The write-ahead line of a write about to leave; its seq once it is durable, nullopt when
    // it is not, so the write must not go out. `shown` is what the operator saw, for an answer.
    virtual std::optional<std::uint64_t> sending(const std::string &name, const Variant &value, std::string_view by,
                                                 const AnswerShown *shown = nullptr) = 0;
    // A write's outcome, naming the seq of its sending line when it had one; true once durable.
    virtual bool record(const std::string &name, const Variant &value, WriteOutcome outcome,
                        const std::string &reason = {}, std::string_view by = access::kAnyone,
                        std::optional<std::uint64_t> forSeq = std::nullopt) = 0;
    // Another event of the operator's, such as `sign-in "mara"`; true once durable.
    virtual bool note(const std::string &event, std::string_view by) = 0;
    // The panel's start, after the lines that close what the session before left open; the seqs
    // of sending lines found without their outcome go to `unconfirmed`.
    virtual bool beginSession(std::string_view version, std::string_view project, std::string_view runFolder,
                              std::vector<std::uint64_t> *unconfirmed = nullptr) = 0;
    // The panel's end: `panel closed`.
    virtual bool endSession() = 0;
};

} // namespace qph::runtime
