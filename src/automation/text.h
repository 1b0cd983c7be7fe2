#pragma once

#include "automation/hex_digit.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Small text helpers every layer shares: names compared without case, blanks trimmed, digits
// read, UTF-8 taken apart. Text is UTF-8 in a std::string throughout.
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

// The digits of base 8 or 16 at the start of a text, as the "&O" and "&H" numbers write them.
struct RadixDigits {
    std::uint32_t value = 0;
    std::size_t count = 0; // digits read
};

// Reads digits of `base` (8 or 16) from the start of `text` up to the first character that is
// none; nothing when the value passes 32 bits, which no such number can hold.
std::optional<RadixDigits> readRadixDigits(std::string_view text, int base);

// What quoted text writes for a character it escapes with a backslash (\" \\ \r \n \t), or
// nothing for any other.
constexpr std::string_view backslashEscape(char32_t c)
{
    switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\r': return "\\r";
    case '\n': return "\\n";
    case '\t': return "\\t";
    default: return {};
    }
}

// Appends "\xHH" (upper case) for a value below 0x100: a byte, or a character shown by number.
void appendHexEscape(std::string &out, unsigned value);

// The character Qt shows for a byte that is not UTF-8.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One character of UTF-8 text: a well-formed sequence, or a single damaged byte.
struct Utf8Char {
    std::size_t length = 1; // bytes
    char32_t codePoint = kReplacementCharacter;
    bool damaged = true;
};

// The character that starts at text[pos] (pos < text.size()). Well-formed is the shortest form
// of a code point up to U+10FFFF that is no surrogate; any other byte (a stray continuation, an
// overlong form, a surrogate, a sequence cut short) is damaged and one character of its own,
// exactly as Qt shows it, one U+FFFD a byte. Measuring and cutting count damaged bytes as
// characters so a damaged text still cuts and never loops; quoting and shaping refuse them.
Utf8Char utf8CharAt(std::string_view text, std::size_t pos);

// Byte length of the character at text[pos], a damaged byte being one.
inline std::size_t utf8CharLength(std::string_view text, std::size_t pos) { return utf8CharAt(text, pos).length; }

// How many characters `text` holds, each damaged byte one.
std::size_t utf8Characters(std::string_view text);

// The first `count` characters of `text` (all of it when it is shorter).
std::string_view firstCharacters(std::string_view text, std::size_t count);

// Appends `codePoint` (at most U+10FFFF, no surrogate) as UTF-8.
void appendUtf8(std::string &out, char32_t codePoint);

} // namespace qph
