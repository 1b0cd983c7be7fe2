#pragma once

#include "access/session.h"

#include <chrono>

namespace qph::access {

// Signs the operator out after a time without a touch at the panel. The panel's bar drives it:
// activity() on every touch or key, due() from a timer; nothing here waits or runs by itself.
class IdleSignOut {
public:
    using Clock = std::chrono::steady_clock;

    // `limit` zero: never signs out by itself.
    IdleSignOut(Session &session, std::chrono::seconds limit) : session_(session), limit_(limit) {}

    void activity(Clock::time_point now) { last_ = now; }
    // Signs out when nobody touched the panel for the limit since the last activity; true when
    // it signed someone out.
    bool due(Clock::time_point now);
    // How long until due() signs out, for the bar's timer; zero when it is due now.
    Clock::duration remaining(Clock::time_point now) const;

private:
    Session &session_;
    std::chrono::seconds limit_;
    Clock::time_point last_ = Clock::now();
};

} // namespace qph::access
