/*
 * Admits one check at a time under a mutex and computes the waits from the times callers pass in;
 * each admitted begin() needs its end().
 */
#include "access/sign_in_gate.h"

#include <algorithm>

namespace qph::access {

SignInGate::Admission SignInGate::begin(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    if (checking_)
        return {false, true, Clock::duration::zero()};
    if (now < openAt_)
        return {false, false, openAt_ - now};
    checking_ = true;
    return {true, false, Clock::duration::zero()};
}

void SignInGate::end(bool signedIn, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    checking_ = false;
    if (signedIn) {
        nextWait_ = Clock::duration::zero();
        openAt_ = {};
        return;
    }
    // After a 32 s wait at the default cap, doubling gives 64 s and the minimum keeps 32 s.
    nextWait_ = nextWait_ == Clock::duration::zero() ? firstWait_ : std::min(nextWait_ * 2, longestWait_);
    openAt_ = now + nextWait_;
}

} // namespace qph::access
