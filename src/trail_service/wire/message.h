#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qph::trail_service {

// One message between a panel and the trail service: a verb and its fields, sent as one
// datagram of a SOCK_SEQPACKET socket, the verb and each field ended by a NUL byte. A field
// therefore never holds a NUL. docs/audit.md lists the verbs.
struct Message {
    std::string verb;
    std::vector<std::string> fields;

    // The field at `index`, "" past the last.
    const std::string &field(std::size_t index) const;
};

// Neither side takes a datagram longer than this: a line is far shorter.
inline constexpr std::size_t kMaxMessageBytes = 64 * 1024;
// Nor more fields than this.
inline constexpr std::size_t kMaxFields = 32;

// The datagram of `message`; nullopt when a field holds a NUL or the whole is too long.
std::optional<std::string> encode(const Message &message);
// The message of a datagram; nullopt, with `problem` saying why, when it is none.
std::optional<Message> decode(std::string_view datagram, std::string *problem = nullptr);

// What a panel asks (the fields, in their order, after the verb).
namespace verb {
inline constexpr const char *kOpen = "open";         // panel name, project folder
inline constexpr const char *kBegin = "begin";       // version, project, run folder
inline constexpr const char *kEnd = "end";           //
inline constexpr const char *kReserve = "reserve";   // (answered with what stands wrong with the trail)
inline constexpr const char *kSending = "sending";   // variable, value, operator, [order, state, language]
inline constexpr const char *kRecord = "record";     // variable, value, outcome, reason, operator, [for seq]
inline constexpr const char *kSignIn = "sign-in";    // user, password
inline constexpr const char *kSignOut = "sign-out";  // user, why
inline constexpr const char *kStore = "store";       // (answered with how the trail stands with the plant store)
} // namespace verb

// What the service answers: "ok" and the verb's results, or "no" and why.
namespace answer {
inline constexpr const char *kOk = "ok";
inline constexpr const char *kNo = "no";
} // namespace answer

} // namespace qph::trail_service
