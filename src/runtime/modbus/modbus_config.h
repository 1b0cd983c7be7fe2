#pragma once

#include <toml++/toml.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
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

// One controller (host, port, unit id) and the process variables it holds.
struct ControllerConfig {
    std::string host = "127.0.0.1";
    std::uint16_t port = 502;
    int unit = 1;
    Timing timing;
    std::vector<Tag> tags;

    // "127.0.0.1:1502", with " unit N" when the unit is not 1: how errors name the controller.
    std::string label() const;
    // The registers one block read covers: from the lowest to the highest mapped address.
    std::uint16_t firstAddress() const;
    std::uint16_t blockLength() const;
};

// A project file's channel table that cannot be used; the message names the key and its line.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The seven handshake members of a machine, in the order the poll cycle reads them; a
// `handshake` entry maps them onto seven consecutive registers in this order.
inline constexpr const char *kHandshakeSuffixes[7] = {
    "_mw_ph_apparat>", "_mw_ph_auftrag>", "_mw_ph_status>", "_mw_ph_button1>",
    "_mw_ph_button2>", "_mw_ph_bits_vs>", "_mw_ph_bits_zs>",
};
// "Ch1." + D + "_T_rezept<.m" + D + suffix.
std::string handshakeName(const std::string &designation, const char *suffix);

// Reads the table `modbus` of a project file:
//
//   [modbus]                      # timings for every controller, each optional
//   poll_interval_ms = 100        # also response_timeout_ms, connect_timeout_ms,
//   stale_after_ms = 2000         # write_timeout_ms, reconnect_min_ms, reconnect_max_ms
//   [[modbus.controllers]]
//   host = "127.0.0.1"
//   port = 1502
//   unit = 1
//   write_timeout_ms = 300        # a timing here overrides the one above
//   handshake = { designation = "M1", register = 0 }
//   tags = [ { name = "parameter<.maschinenbez_1>", register = 8, type = "string", registers = 4 } ]
//
// Gives no controllers when the project has no `modbus` table. Throws ConfigError for an unknown
// key, a value of the wrong kind or range, a name mapped twice, overlapping registers, or a
// controller whose registers do not fit into one block read (125 registers).
std::vector<ControllerConfig> parseChannels(const toml::table &project);
// The same for a file of its own; a file that does not parse is a ConfigError too.
std::vector<ControllerConfig> parseChannelsFile(const std::string &path);

} // namespace qph::modbus
