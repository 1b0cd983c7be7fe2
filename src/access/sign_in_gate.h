#pragma once

#include <chrono>
#include <mutex>

namespace qph::access {

// One password check at a time per panel, and a wait after failures that doubles with each
// (1 s, 2 s, 4 s ... up to the cap) until a sign-in succeeds, so that a panel cannot be used to
// try passwords quickly. The gate outlives the dialog that asked: a check the operator cancelled
// still holds it until PAM answers. Safe to use from any thread.
//
//     const auto admission = gate.begin(Clock::now());
//     if (admission.admitted) { ... check ...; gate.end(signedIn, Clock::now()); }
class SignInGate {
public:
    using Clock = std::chrono::steady_clock;

    explicit SignInGate(Clock::duration firstWait = std::chrono::seconds(1), Clock::duration longestWait = std::chrono::seconds(32))
        : firstWait_(firstWait), longestWait_(longestWait)
    {
    }

    struct Admission {
        bool admitted = false;
        bool checking = false;                  // refused: another check runs
        Clock::duration wait = Clock::duration::zero(); // refused: how long until the next may start
    };
    // Starts a check now when none runs and the wait after the last failure is over.
    Admission begin(Clock::time_point now);
    // The check begun is over; a failure lengthens the next wait, a sign-in ends it.
    void end(bool signedIn, Clock::time_point now);

private:
    const Clock::duration firstWait_, longestWait_;
    std::mutex mutex_;
    bool checking_ = false;
    Clock::duration nextWait_ = Clock::duration::zero();
    Clock::time_point openAt_{};
};

} // namespace qph::access
