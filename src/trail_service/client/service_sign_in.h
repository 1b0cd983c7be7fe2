#pragma once

#include "access/pam_sign_in.h"
#include "trail_service/client/service_trail.h"

#include <memory>
#include <string>

namespace qph::trail_service {

// Signs operators in through the trail service, which checks the password with PAM under its
// own account (in group shadow, so that every local account can sign in at a panel that runs
// as a kiosk user) and writes the sign-in, or the failed one, in the trail itself. The operator
// signed in is who the service names on the trail's lines from then on.
//
//     ServiceSignIn signIn(trail);
//     const access::SignInOutcome outcome = signIn.signIn(user, password); // password wiped on return
class ServiceSignIn {
public:
    explicit ServiceSignIn(std::shared_ptr<ServiceTrail> trail) : trail_(std::move(trail)) {}

    // Like access::PamSignIn::signIn; a service that cannot be reached signs nobody in, and says so.
    access::SignInOutcome signIn(const std::string &user, std::string &password) const;

    // A PAM check may take its modules' time (a directory, a delay after a wrong password).
    static constexpr std::chrono::milliseconds kCheckTimeout{60000};

private:
    std::shared_ptr<ServiceTrail> trail_;
};

} // namespace qph::trail_service
