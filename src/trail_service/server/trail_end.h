#pragma once

#include "safe_open/beneath.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qph::trail_service {

// The service's own record of where a trail ends: the seq and hash of the last line it wrote,
// kept in the file `end` beside the trail, so that a file rewritten while the service was down
// no longer matches it.
struct TrailEnd {
    std::uint64_t seq = 0; // 0: no line yet
    std::string hash;
    friend bool operator==(const TrailEnd &, const TrailEnd &) = default;
};

inline constexpr const char *kTrailEndFile = "end";

// "seq 9 sha256:…", or "no line" for a trail without one.
std::string describe(const TrailEnd &end);
// The record in `folder`; nullopt when there is none, or it is no record.
std::optional<TrailEnd> readTrailEnd(const safe_open::Folder &folder);
// Replaces the record in `folder`, on the disk before it returns true.
bool writeTrailEnd(const safe_open::Folder &folder, const TrailEnd &end);

} // namespace qph::trail_service
