#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qph::modbus {

// Text in holding registers: two ASCII bytes per register, high byte first, padded with NUL.
// Decoding stops at the first NUL; a byte outside ASCII reads as '?'.
std::string decodeText(std::span<const std::uint16_t> registers);
// Fails (std::invalid_argument) for a text longer than 2 * count bytes or one that is not ASCII.
std::vector<std::uint16_t> encodeText(const std::string &text, std::size_t count);

} // namespace qph::modbus
