/*
 * Sends the user and password over the trail's own connection, so that the service ties the
 * operator to the lines that follow, and turns each kind of failure into a refusal with its
 * reason.
 */
#include "trail_service/client/service_sign_in.h"

#include "trail_service/wire/sign_in_code.h"

#include <string.h>

namespace qph::trail_service {

access::SignInOutcome ServiceSignIn::signIn(const std::string &user, std::string &password) const
{
    Message request{verb::kSignIn, {user, password}};
    ::explicit_bzero(password.data(), password.size());
    password.clear();
    const std::optional<Message> answer = trail_->channel().ask(request, kCheckTimeout);
    ::explicit_bzero(request.fields[1].data(), request.fields[1].size());
    access::SignInOutcome outcome;
    // Set ahead for the early returns, which then fill in only the problem.
    outcome.refusal = access::SignInRefusal::Other;
    if (!answer) {
        outcome.problem = "sign-in is not possible: " + trail_->channel().problem();
        return outcome;
    }
    if (answer->verb != answer::kOk) {
        outcome.problem = "sign-in refused by the trail service: " + answer->field(0);
        return outcome;
    }
    // A wrong password comes as "ok" too, with the refusal inside the decoded outcome.
    const auto decoded = decodeSignIn(answer->fields);
    if (!decoded) {
        outcome.problem = "sign-in is not possible: the trail service answered with no sign-in's outcome";
        return outcome;
    }
    return decoded->outcome;
}

} // namespace qph::trail_service
