#pragma once

#include "access/pam_sign_in.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qph::trail_service {

// What the service answers to a sign-in: PAM's outcome, and for a sign-in the panel's gate did
// not admit, how long until the next may start.
struct SignInAnswer {
    access::SignInOutcome outcome;
    std::chrono::milliseconds wait{0};
};

// The fields of the answer: refusal, problem, wait in ms, user, groups and PAM's messages, the
// last two one a line.
std::vector<std::string> encodeSignIn(const SignInAnswer &answer);
// nullopt for fields that are no such answer.
std::optional<SignInAnswer> decodeSignIn(const std::vector<std::string> &fields);

} // namespace qph::trail_service
