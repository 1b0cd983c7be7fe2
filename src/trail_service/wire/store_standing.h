#pragma once

#include "plant_store/forwarder.h"

#include <optional>
#include <string>
#include <vector>

namespace qph::trail_service {

// How a panel's trail stands with the plant store, as the service forwards it.
struct StoreStanding {
    enum class Kind {
        None,         // the service names no plant store
        Forwarded,    // `status` is its forwarder's
        NotForwarded, // the service names a store, but not for this panel: `note` says why
    };
    Kind kind = Kind::None;
    plant_store::ForwarderStatus status;
    std::string note;
    bool operator==(const StoreStanding &) const = default;
};

// The fields that follow an answer's own: a mark, then the standing. Answers to reserve, sending,
// record and store end in them (docs/audit.md).
std::vector<std::string> encodeStanding(const StoreStanding &standing);
// The standing at the end of an answer's `fields`; nullopt when they carry none or a broken one.
std::optional<StoreStanding> decodeStanding(const std::vector<std::string> &fields);

inline constexpr const char *kStandingMark = "plant-store";

} // namespace qph::trail_service
