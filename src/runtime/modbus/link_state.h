#pragma once

#include <chrono>

namespace qph::modbus {

// Whether a controller's values are current, and since when, for the operator to see. The time
// is the wall clock's, so that the panel can show it as a time of day.
struct LinkState {
    enum class Kind {
        Up,          // connected, and the last block read (`since`) is within the staleness limit
        Unreachable, // no connection: `since` is when it was lost (or the channel started)
        Stale,       // connected, but no block read within the staleness limit: `since` is the last
                     // block read that succeeded (or the channel's start)
    };
    Kind kind = Kind::Unreachable;
    std::chrono::system_clock::time_point since;
};

} // namespace qph::modbus
