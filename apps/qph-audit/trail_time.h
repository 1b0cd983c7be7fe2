#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qph::audit {

// Milliseconds since 1970-01-01T00:00:00Z.
using Instant = std::int64_t;

// The instant a trail line's time names: "2027-01-04T14:05:09.123+01:00" by its offset, an old
// trail's "2026-12-22 08:15:07.123" in this computer's time zone; nullopt for any other text.
std::optional<Instant> lineInstant(std::string_view time);

// The span a date or time on the command line names, from its first instant up to (not
// including) `end`: a bare date its whole day, "2027-01-04T14:05" its minute, a time with
// seconds its second, with milliseconds that millisecond. Without "Z" or an offset such as
// "+01:00" it is this computer's local time. nullopt for text that is no such date or time.
struct Span {
    Instant begin = 0;
    Instant end = 0;
};
std::optional<Span> spanOf(std::string_view text);

} // namespace qph::audit
