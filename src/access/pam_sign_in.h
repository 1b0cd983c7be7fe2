#pragma once

#include "access/password_check.h"
#include "access/rights.h"

#include <optional>
#include <string>
#include <vector>

namespace qph::access {

// Signs operators in with their system accounts through PAM, so that whatever the machine's
// common authentication reaches (local accounts, a directory through SSSD) works at the panel.
//
//     PamSignIn pam;                                   // service "qph-panel", /etc/pam.d/qph-panel
//     const SignInOutcome outcome = pam.signIn(user, password); // password wiped on return
//     if (outcome.signedIn) session.signIn(*outcome.signedIn);
class PamSignIn {
public:
    static constexpr const char *kService = "qph-panel";
    explicit PamSignIn(std::string service = kService) : service_(std::move(service)) {}

    // Authenticates `user` with `password` and checks the account may be used now. The operator
    // signed in is the account PAM settled on (PAM_USER), which a module may have mapped from
    // the name typed. The password
    // is overwritten and emptied before this returns, whatever the outcome; it is never logged,
    // kept or copied anywhere but to PAM for the check.
    SignInOutcome signIn(const std::string &user, std::string &password) const;

private:
    std::string service_;
};

// The names of the Unix groups `user` belongs to (its primary group first), through the
// system's name services; none for an account they do not know.
std::vector<std::string> unixGroups(const std::string &user);

} // namespace qph::access
