/*
 * Ends an idle session: due() signs out once remaining(), the last activity plus the limit minus
 * now and at least zero, has run out.
 */
#include "access/idle_sign_out.h"

namespace qph::access {

bool IdleSignOut::due(Clock::time_point now)
{
    if (limit_.count() == 0 || !session_.signedIn() || remaining(now) > Clock::duration::zero())
        return false;
    session_.signOut("idle");
    return true;
}

IdleSignOut::Clock::duration IdleSignOut::remaining(Clock::time_point now) const
{
    const auto left = last_ + limit_ - now;
    return left > Clock::duration::zero() ? left : Clock::duration::zero();
}

} // namespace qph::access
