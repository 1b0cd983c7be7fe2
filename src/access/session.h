#pragma once

#include "access/rights.h"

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

    const Rights &rights() const { return rights_; }
    void signIn(Operator signedIn);
    void signOut();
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
};

} // namespace qph::access
