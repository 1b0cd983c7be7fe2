#pragma once

#include "automation/types.h"

#include <optional>
#include <string>
#include <string_view>

// A machine's parameter-handling handshake: the names of its variables, its request and answer
// bits, and the order the poll cycle reads them in. The control, the runtime, the Modbus channel,
// the simulators and qph-machine take these from here, never write them again.
namespace qph::protocol {

// The machine's request word bits_vs.
inline constexpr Int16 BitYellow = 2;
inline constexpr Int16 BitRed = 4;
inline constexpr Int16 BitOK = 8;
inline constexpr Int16 BitService = 16;
inline constexpr Int16 BitRepeat = 32;

// The operator's answer word bits_zs: bit 3 answers OK, bit 5 Repeat.
inline constexpr Int16 AnswerOK = 8;
inline constexpr Int16 AnswerRepeat = 32;

// The seven handshake members of a machine, in the order the poll cycle reads them; a Modbus
// controller holds them in seven consecutive registers in the same order.
inline constexpr const char *UnitSuffix = "_mw_ph_apparat>";
inline constexpr const char *OrderSuffix = "_mw_ph_auftrag>";
inline constexpr const char *StateSuffix = "_mw_ph_status>";
inline constexpr const char *Button1Suffix = "_mw_ph_button1>";
inline constexpr const char *Button2Suffix = "_mw_ph_button2>";
inline constexpr const char *BitsVSSuffix = "_mw_ph_bits_vs>";
inline constexpr const char *BitsZSSuffix = "_mw_ph_bits_zs>";
inline constexpr const char *HandshakeSuffixes[7] = {UnitSuffix,    OrderSuffix,  StateSuffix, Button1Suffix,
                                                     Button2Suffix, BitsVSSuffix, BitsZSSuffix};
// The place of bits_zs among them.
inline constexpr int BitsZSIndex = 6;

// The request and answer words as a machine's events name them.
inline constexpr const char *BitsVSWord = "bits_vs";
inline constexpr const char *BitsZSWord = "bits_zs";

// A handshake variable: "Ch1." + designation + "_T_rezept<.m" + designation + suffix.
inline constexpr std::string_view HandshakePrefix = "Ch1.";
inline constexpr std::string_view HandshakeMiddle = "_T_rezept<.m";
std::string HandshakeName(std::string_view designation, std::string_view suffix);

// What a handshake variable's name holds: the machine's designation and the member's place in
// HandshakeSuffixes.
struct HandshakeParts {
    std::string designation;
    int member = 0;
};

// The parts of `name`, or nothing for a name that HandshakeName does not build.
std::optional<HandshakeParts> ParseHandshakeName(std::string_view name);

// Whether a write of `name` is the operator's answer: a machine's answer word bits_zs.
bool IsAnswerWord(std::string_view name);

// The key an answer bit stands for.
enum class AnswerKey { None, OK, Repeat };
AnswerKey AnswerKeyOf(Int16 answer);
// "OK", "Repeat" or "none".
const char *AnswerKeyName(Int16 answer);

} // namespace qph::protocol
