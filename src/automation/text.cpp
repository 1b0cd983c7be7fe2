/*
 * Implements the shared text helpers on raw bytes, without any locale. The UTF-8 functions that
 * measure and cut all step through utf8CharAt, so they agree on where a character ends, damaged
 * bytes included. Functions returning a string_view point into the caller's text, which must
 * outlive the result.
 */
#include "automation/text.h"

#include <algorithm>

namespace qph {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Passing both ends makes texts of different length unequal, even when one begins with the
    // other.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

std::string lowercased(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), asciiLower);
    return out;
}

std::string_view trimmed(std::string_view text, std::string_view blanks)
{
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    // A character outside `blanks` is known to exist here, so the second search cannot fail: "  a
    // b " gives first 2 and last 4, hence three characters.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<RadixDigits> readRadixDigits(std::string_view text, int base)
{
    std::uint64_t value = 0;
    std::size_t count = 0;
    for (const char c : text) {
        const int digit = hexDigitValue(c);
        // hexDigitValue also accepts 8, 9 and the letters, so the test against `base` is what ends
        // an octal number. Base 8 reads "17z" as value 15, count 2; a text without leading digits
        // gives count 0, not nullopt.
        if (digit < 0 || digit >= base)
            break;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Checked after each digit, so the 64-bit value never grows far enough to wrap.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
        ++count;
    }
    return RadixDigits{static_cast<std::uint32_t>(value), count};
}

void appendHexEscape(std::string &out, unsigned value)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[(value >> 4) & 0xF];
    out += kHex[value & 0xF];
}

Utf8Char utf8CharAt(std::string_view text, std::size_t pos)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(pos);
    // ASCII bytes are whole characters.
    if (lead < 0x80)
        return {1, lead, false};
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t shortest = 0; // the least code point that needs this many bytes
    if ((lead & 0xE0) == 0xC0)
        length = 2, cp = lead & 0x1F, shortest = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, cp = lead & 0x0F, shortest = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, cp = lead & 0x07, shortest = 0x10000;
    else
        return {};
    // Must come before the loop, which reads `length` bytes from pos without a further bounds
    // check.
    if (length > text.size() - pos)
        return {};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(pos + k) & 0xC0) != 0x80)
            return {};
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (byte(pos + k) & 0x3F);
    }
    // The bytes C0 80 would decode to 0, below the 0x80 that two bytes are for, and so count as
    // damaged.
    if (cp < shortest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return {};
    return {length, cp, false};
}

std::size_t utf8Characters(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += utf8CharLength(text, pos))
        ++count;
    return count;
}

std::string_view firstCharacters(std::string_view text, std::size_t count)
{
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n)
        pos += utf8CharLength(text, pos);
    // pos always stands on a character boundary, so the cut never splits a well-formed sequence.
    return text.substr(0, pos);
}

void appendUtf8(std::string &out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        // The lead byte takes the bits above the low six: U+00E9 becomes C3 A9.
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

} // namespace qph
