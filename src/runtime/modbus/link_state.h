#pragma once

#include <chrono>

namespace qph::modbus {

// Whether a controller's values are current, and since when, for the operator to see. The time
// is the wall clock's, so that the panel can show it as a time of day.
struct LinkState {
    enum class Kind {
        Up,          // the last block read (`since`) is within the staleness limit (a link reset
                     // and made again meanwhile included)
        Unreachable, // an outage in which the link was lost or never answered: `since` is its
                     // first failure (or the channel's start), however often it reconnects
        Stale,       // connected, but no current values: `since` is the outage's first failure
                     // (a failed block read), or the last block read when they merely aged
    };
    Kind kind = Kind::Unreachable;
    std::chrono::system_clock::time_point since;
};

} // namespace qph::modbus
