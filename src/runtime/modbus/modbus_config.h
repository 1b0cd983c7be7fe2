#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qph::modbus {

using Milliseconds = std::chrono::milliseconds;

enum class TagType {
    Int16,  // one holding register, a 16-bit signed word
    String, // `registers` holding registers, two ASCII bytes each, high byte first
};

// One process variable mapped onto a controller's holding registers.
struct Tag {
    std::string name;
    std::uint16_t address = 0;
    TagType type = TagType::Int16;
    std::uint16_t registers = 1;
};

// Timeouts and periods of one controller's channel.
struct Timing {
    Milliseconds pollInterval{100};     // from the start of one block read to the next
    Milliseconds responseTimeout{100};  // for one request, shorter than libmodbus's 0.5 s default
    Milliseconds connectTimeout{200};
    Milliseconds staleAfter{2000};      // a value older than this is no longer answered
    Milliseconds writeTimeout{200};     // what WriteVariable waits for the confirmation
    Milliseconds reconnectMin{100};     // back-off after a failed connection, doubling up to
    Milliseconds reconnectMax{2000};    // this
};

// A register the controller's program changes while it runs: one that stays the same for
// `staleAfter` means the program has stopped, and its values are no longer current.
struct Heartbeat {
    std::uint16_t address = 0;
    Milliseconds staleAfter{2000};
};

// One controller (host, port, unit id) and the process variables it holds.
struct ControllerConfig {
    std::string host = "127.0.0.1";
    std::uint16_t port = 502;
    int unit = 1;
    // Replies with another unit id than the request's are taken: only for a gateway known to
    // answer so, since otherwise such a reply is another machine's.
    bool acceptAnyUnit = false;
    Timing timing;
    std::vector<Tag> tags;
    std::optional<Heartbeat> heartbeat; // read with the block

    // "127.0.0.1:1502", with " unit N" when the unit is not 1: how errors name the controller.
    std::string label() const;
    // The registers one block read covers: from the lowest to the highest mapped address, the
    // heartbeat's among them.
    std::uint16_t firstAddress() const;
    std::uint16_t blockLength() const;
};

// The channel table of a document that holds only the table `modbus` (see modbus_toml.h for its
// layout); anything it cannot use is a runtime::ProjectFileError naming `origin`, the line and
// the setting.
std::vector<ControllerConfig> parseChannelsText(const std::string &text, const std::string &origin);

} // namespace qph::modbus
