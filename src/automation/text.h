#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Small text helpers every layer shares: names compared without case, blanks trimmed, digits
// read. Text is UTF-8 in a std::string throughout.
namespace qph {

// Only ASCII letters have a case here; any other byte, UTF-8 included, stands for itself, so
// the result never depends on the process's locale.
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether two names are the same but for the case of their ASCII letters.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// `text` with its ASCII letters in lower case: the key of a name looked up without case.
std::string lowercased(std::string_view text);

// Blanks and tabs, the white space automation text allows around a value.
inline constexpr std::string_view kBlanks = " \t";

// `text` without any of `blanks` at either end; what is inside stays.
std::string_view trimmed(std::string_view text, std::string_view blanks = kBlanks);

// The value of a hexadecimal digit in either case, or -1 for any other character.
constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The digits of base 8 or 16 at the start of a text, as the "&O" and "&H" numbers write them.
struct RadixDigits {
    std::uint32_t value = 0;
    std::size_t count = 0; // digits read
};

// Reads digits of `base` (8 or 16) from the start of `text` up to the first character that is
// none; nothing when the value passes 32 bits, which no such number can hold.
std::optional<RadixDigits> readRadixDigits(std::string_view text, int base);

} // namespace qph
