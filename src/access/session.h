#pragma once

#include "access/rights.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace qph::access {

// Who is signed in at the panel, and what the project lets them do. The panel's bar signs
// operators in and out; the runtime asks it before an operator's write and names its operator
// in the audit trail. Safe to use from any thread.
class Session {
public:
    explicit Session(Rights rights = {}) : rights_(std::move(rights)) {}

    // Told of every sign-in, failed sign-in and sign-out, for the audit trail: ("sign-in", "mara",
    // ""), ("sign-in failed", "mara", "wrong user or password"), ("sign-out", "mara", "idle"). Called with the session's lock held: it must not call back.
    using Observer = std::function<void(const char *event, const std::string &user, const std::string &why)>;
    void setObserver(Observer observer);

    const Rights &rights() const { return rights_; }
    // Another operator signing in signs the one before out.
    void signIn(Operator signedIn);
    // A sign-in refused for `why`, with the name typed: recorded, and nobody signs in or out.
    void signInFailed(const std::string &typed, const std::string &why);
    // `why` is said in the sign-out's record: "by hand", "idle", "panel closed".
    void signOut(const std::string &why = "by hand");
    std::optional<Operator> signedIn() const;

    // The signed-in operator's account, or "anyone" while nobody is signed in.
    std::string operatorName() const;
    // Why the operator at the panel may not do `action` now ("sign in to answer"); nullopt when
    // they may.
    std::optional<std::string> refusal(Action action) const;

private:
    const Rights rights_;
    mutable std::mutex mutex_;
    std::optional<Operator> signedIn_;
    Observer observer_;

    void signOutLocked(const std::string &why);
    void tellLocked(const char *event, const std::string &user, const std::string &why) const;
};

} // namespace qph::access
