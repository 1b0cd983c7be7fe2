/*
 * Turns a standing into nine text fields and reads it back from the tail of a longer list, so an
 * answer's own fields can stand in front. encodeStanding and decodeStanding rely on the same order
 * of fields, so a change to one needs the same change in the other. A wrong mark, kind, flag or
 * number makes the reader refuse the standing as a whole.
 */
#include "trail_service/wire/store_standing.h"

#include <algorithm>
#include <charconv>

namespace qph::trail_service {

namespace {

constexpr std::size_t kFields = 9; // the mark, the kind, seven of the status

constexpr const char *kindName(StoreStanding::Kind kind)
{
    switch (kind) {
    case StoreStanding::Kind::Forwarded:
        return "forwarded";
    case StoreStanding::Kind::NotForwarded:
        return "not-forwarded";
    case StoreStanding::Kind::None:
        break;
    }
    return "none";
}

// Takes the text only when from_chars uses all of it: "12" gives 12, while "", "12x", "-1" and a
// number beyond 64 bits give nullopt.
std::optional<std::uint64_t> number(const std::string &text)
{
    std::uint64_t value = 0;
    const auto done = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || done.ec != std::errc() || done.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::vector<std::string> encodeStanding(const StoreStanding &standing)
{
    const plant_store::ForwarderStatus &s = standing.status;
    return {kStandingMark,
            kindName(standing.kind),
            s.connected ? "1" : "0",
            std::to_string(s.storedSeq),
            std::to_string(s.stored),
            std::to_string(s.behind),
            s.behindSince,
            standing.kind == StoreStanding::Kind::NotForwarded ? standing.note : s.problem,
            s.fork};
}

std::optional<StoreStanding> decodeStanding(const std::vector<std::string> &fields)
{
    // The size comes first because the subtraction is unsigned and would wrap below nine fields.
    // With twelve fields the mark must be at index 3.
    if (fields.size() < kFields || fields[fields.size() - kFields] != kStandingMark)
        return std::nullopt;
    const auto f = fields.end() - static_cast<std::ptrdiff_t>(kFields);
    StoreStanding standing;
    const std::string &kind = f[1];
    if (kind == "forwarded")
        standing.kind = StoreStanding::Kind::Forwarded;
    else if (kind == "not-forwarded")
        standing.kind = StoreStanding::Kind::NotForwarded;
    else if (kind != "none")
        return std::nullopt;
    const auto storedSeq = number(f[3]), stored = number(f[4]), behind = number(f[5]);
    if ((f[2] != "0" && f[2] != "1") || !storedSeq || !stored || !behind)
        return std::nullopt;
    plant_store::ForwarderStatus &s = standing.status;
    s.connected = f[2] == "1";
    s.storedSeq = *storedSeq;
    s.stored = *stored;
    s.behind = *behind;
    s.behindSince = f[6];
    // Field 7 is shared: the note for NotForwarded, the forwarder's problem otherwise, so the kind
    // must be decoded before it.
    if (standing.kind == StoreStanding::Kind::NotForwarded)
        standing.note = f[7];
    else
        s.problem = f[7];
    s.fork = f[8];
    return standing;
}

} // namespace qph::trail_service
