#pragma once

#include "access/rights.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qph::access {

// Why a sign-in was refused, for the words the operator reads.
enum class SignInRefusal {
    None,
    WrongUserOrPassword, // alike for an unknown user, so that the panel reveals no account names
    AccountExpired,
    PasswordMustChange,
    AccountLocked, // locked, or not permitted here
    Other,         // PAM not set up, a module failing, the checker out of reach: the problem says what
};

// What a sign-in came to: the operator PAM settled on with their groups, or why not ("wrong
// user or password"); with what PAM's modules told the operator meanwhile.
struct SignInOutcome {
    std::optional<Operator> signedIn;
    std::string problem;
    SignInRefusal refusal = SignInRefusal::None;
    std::vector<std::string> messages;
};

// Whoever checks an operator's password: the panel itself through PAM (PamSignIn), or the trail
// service, which may read every local account's password where the panel's account may not. Both
// have `SignInOutcome signIn(const std::string &user, std::string &password) const`, which wipes
// the password before it returns; a check is called on a thread of its own.
using PasswordCheck = std::function<SignInOutcome(const std::string &user, std::string &password)>;

// The check of `checker`, kept alive by the check itself.
template <class Checker> PasswordCheck passwordCheckOf(Checker checker)
{
    return [checker = std::make_shared<const Checker>(std::move(checker))](const std::string &user,
                                                                          std::string &password) {
        return checker->signIn(user, password);
    };
}

} // namespace qph::access
