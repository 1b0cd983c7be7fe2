/*
 * Packs text into register words and unpacks it again: "ABC" in two registers becomes 0x4142,
 * 0x4300, and decodes back to "ABC".
 */
#include "runtime/modbus/register_text.h"

#include <stdexcept>

namespace qph::modbus {

std::string decodeText(std::span<const std::uint16_t> registers)
{
    std::string text;
    for (std::uint16_t word : registers)
        for (unsigned byte : {unsigned(word >> 8), unsigned(word & 0xFF)}) {
            if (byte == 0)
                return text;
            text += byte < 0x80 ? char(byte) : '?';
        }
    return text;
}

std::vector<std::uint16_t> encodeText(const std::string &text, std::size_t count)
{
    // A text may fill its registers to the last byte, four characters in two registers, and then
    // carries no NUL.
    if (text.size() > 2 * count)
        throw std::invalid_argument("text of " + std::to_string(text.size()) + " characters does not fit into " +
                                    std::to_string(count) + " registers");
    std::vector<std::uint16_t> words(count, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        // A NUL inside the text is refused too, because decodeText would end the text there.
        if (byte == 0 || byte >= 0x80)
            throw std::invalid_argument("text is not plain ASCII");
        words[i / 2] |= i % 2 == 0 ? std::uint16_t(byte << 8) : std::uint16_t(byte);
    }
    return words;
}

} // namespace qph::modbus
