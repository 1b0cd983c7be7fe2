/*
 * Runs the text helpers over tables of inputs and expected results: ASCII case folding, trimming,
 * hex and radix digits, and reading, counting, shortening and writing UTF-8. The tests share no
 * state and can run in any order. Most loops set a trace naming their row, so a failure can be
 * traced to its input. The UTF-8 tests build on one rule, that a byte which belongs to no
 * well-formed sequence is a character of length 1; the counts and cuts follow from it.
 */
#include "automation/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qph {
namespace {

TEST(Text, NamesCompareWithoutTheCaseOfAsciiLettersOnly)
{
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"", "", true},
        {"Font", "FONT", true},
        {"vwsIndex", "VWSINDEX", true},
        {"Az", "aZ", true},
        {"Font", "Fonts", false},
        {"", "a", false},
        {"@", "`", false},                // 0x40 and 0x60 differ only in the case bit, but are no letters
        {"[", "{", false},                // so do 0x5B and 0x7B
        {"\xC3\xA4", "\xC3\x84", false},  // UTF-8 "ä" and "Ä": only ASCII has a case here
        {"\xE4", "\xC4", false},          // Latin-1 "ä" and "Ä", whatever the process's locale
        {"Stra\xC3\x9F" "e", "STRA\xC3\x9F" "E", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\" and \"" << c.b << '"');
        // Compared in both orders, and against the equality of the lowercased forms. The two
        // functions must agree, or a name stored in lower case could be missed by a direct
        // comparison or the reverse.
        EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal);
        EXPECT_EQ(equalsIgnoringCase(c.b, c.a), c.equal);
        EXPECT_EQ(lowercased(c.a) == lowercased(c.b), c.equal);
    }
    EXPECT_EQ(lowercased("MiXed \xC3\x84 @[Z]"), "mixed \xC3\x84 @[z]");
    EXPECT_EQ(asciiUpper('c'), 'C');
    EXPECT_EQ(asciiUpper('{'), '{');
    // Where char is signed this value is negative, and it still has to come back unchanged.
    EXPECT_EQ(asciiUpper('\xE4'), '\xE4');
}

TEST(Text, TrimmingTakesOnlyTheBlanksItIsGiven)
{
    struct Case {
        std::string_view text, blanks, expected;
    };
    // The blanks are a set of characters, taken from both ends in whatever order they stand: " \ta
    // b\t " loses two on each side, and the blank between a and b stays.
    const std::vector<Case> cases = {
        {"", kBlanks, ""},
        {" \t \t", kBlanks, ""},
        {" \ta b\t ", kBlanks, "a b"},
        {"x", kBlanks, "x"},
        {"\n x \n", kBlanks, "\n x \n"}, // a line feed is no blank
        {"\tx  ", " ", "\tx"},           // blanks only: a tab stays
        {"\r key = value \r", " \t\r", "key = value"},
        {"\xC2\xA0x\xC2\xA0", kBlanks, "\xC2\xA0x\xC2\xA0"}, // nor is a no-break space
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        EXPECT_EQ(trimmed(c.text, c.blanks), c.expected);
    }
}

TEST(Text, HexDigitsInEitherCase)
{
    static_assert(hexDigitValue('b') == 11, "usable where identifiers are read at compile time");
    // The refused characters are mostly the neighbours of the valid ranges: '/' and ':' around the
    // digits, '@' before 'A', '`' before 'a', and 'G' and 'g' after the last letters. '\xC1' is
    // 'A' with the top bit set, which a test that ignores that bit would accept.
    const std::vector<std::pair<char, int>> cases = {
        {'0', 0},   {'9', 9},   {'a', 10},  {'f', 15},  {'A', 10},  {'F', 15},     {'g', -1},
        {'G', -1},  {'/', -1},  {':', -1},  {'@', -1},  {'`', -1},  {'\xC1', -1},  {'\0', -1},
    };
    for (const auto &[c, value] : cases) {
        SCOPED_TRACE(testing::Message() << "character " << int(static_cast<unsigned char>(c)));
        EXPECT_EQ(hexDigitValue(c), value);
    }
}

TEST(Text, RadixDigitsStopAtTheFirstOtherCharacterAndFit32Bits)
{
    struct Case {
        std::string_view text;
        int base;
        std::optional<RadixDigits> expected; // nothing: beyond 32 bits
    };
    // The count tells "no digits" from a zero that was read. "1F:" gives 1 * 16 + 15 = 31 from 2
    // digits, and "178" in base 8 stops at the 8 with 1 * 8 + 7 = 15. The limit is on the value
    // and not on the digits: octal 40000000000 is 4 * 8^10 = 2^32, one more than fits.
    const std::vector<Case> cases = {
        {"", 16, RadixDigits{0, 0}},
        {"G", 16, RadixDigits{0, 0}},
        {"-1", 16, RadixDigits{0, 0}},
        {"1F:", 16, RadixDigits{31, 2}},
        {"fg", 16, RadixDigits{15, 1}},
        {"FFFFFFFF", 16, RadixDigits{0xFFFFFFFF, 8}},
        {"100000000", 16, std::nullopt},
        {"FFFFFFFFFG", 16, std::nullopt},              // too large before it ends
        {"0000000000FF", 16, RadixDigits{255, 12}},    // leading zeros never overflow
        {"178", 8, RadixDigits{15, 2}},
        {"9", 8, RadixDigits{0, 0}},
        {"37777777777", 8, RadixDigits{0xFFFFFFFF, 11}},
        {"40000000000", 8, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" in base " << c.base);
        const std::optional<RadixDigits> read = readRadixDigits(c.text, c.base);
        // Fatal, because the checks below read c.expected, which holds nothing when the two sides
        // differ this way.
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (read) {
            EXPECT_EQ(read->value, c.expected->value);
            EXPECT_EQ(read->count, c.expected->count);
        }
    }
}

TEST(Text, Utf8CharactersAreWellFormedSequencesOrSingleDamagedBytes)
{
    struct Case {
        std::string_view text;
        // Counted in bytes, not characters, so a position can fall inside a sequence; the byte
        // found there is then judged on its own.
        std::size_t pos;
        std::size_t length;
        std::optional<char32_t> codePoint; // nothing: a damaged byte
    };
    // A sequence is decoded from the low bits of its bytes: E2 82 AC carries 2, 2 and 0x2C, which
    // makes 0x2000 + 0x80 + 0x2C = 0x20AC. For a damaged sequence the length is 1 however many
    // bytes looked right, so a reader goes on with the very next byte.
    const std::vector<Case> cases = {
        {"A", 0, 1, U'A'},
        {std::string_view("\0", 1), 0, 1, U'\0'},
        {"\x7F", 0, 1, 0x7F},
        {"\xC2\x80", 0, 2, 0x80},                 // the shortest two-byte character
        {"\xC3\xA4", 0, 2, 0xE4},
        {"a\xC3\xA4", 1, 2, 0xE4},
        {"\xE2\x82\xAC", 0, 3, 0x20AC},
        {"\xED\x9F\xBF", 0, 3, 0xD7FF},           // just below the surrogates
        {"\xEE\x80\x80", 0, 3, 0xE000},           // just above them
        {"\xEF\xBF\xBF", 0, 3, 0xFFFF},
        {"\xF0\x9F\x9A\x80", 0, 4, 0x1F680},
        {"\xF4\x8F\xBF\xBF", 0, 4, 0x10FFFF},     // the highest code point
        {"\xF4\x90\x80\x80", 0, 1, std::nullopt}, // beyond it
        {"\xC3\xA4", 1, 1, std::nullopt},         // a continuation byte on its own
        {"\x80", 0, 1, std::nullopt},
        {"\xC0\x80", 0, 1, std::nullopt},         // overlong NUL
        {"\xC1\xBF", 0, 1, std::nullopt},         // overlong 0x7F
        {"\xE0\x9F\xBF", 0, 1, std::nullopt},     // overlong 0x7FF
        {"\xF0\x8F\xBF\xBF", 0, 1, std::nullopt}, // overlong 0xFFFF
        {"\xED\xA0\x80", 0, 1, std::nullopt},     // a surrogate, U+D800
        {"\xED\xBF\xBF", 0, 1, std::nullopt},     // U+DFFF
        {"\xC3", 0, 1, std::nullopt},             // cut short at the end
        {"\xE2\x82", 0, 1, std::nullopt},
        {"\xF0\x9F\x9A", 0, 1, std::nullopt},
        {"\xC3" "A", 0, 1, std::nullopt},         // cut short by another character
        {"\xE2\x82" "A", 0, 1, std::nullopt},
        {"\xF8\x88\x80\x80\x80", 0, 1, std::nullopt}, // five bytes were never UTF-8
        {"\xFF", 0, 1, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << c.pos << " of a text of " << c.text.size());
        const Utf8Char got = utf8CharAt(c.text, c.pos);
        EXPECT_EQ(got.length, c.length);
        EXPECT_EQ(utf8CharLength(c.text, c.pos), c.length);
        // The flag is checked apart from the code point, since a text may hold the replacement
        // character itself, well-formed.
        EXPECT_EQ(got.damaged, !c.codePoint.has_value());
        EXPECT_EQ(got.codePoint, c.codePoint.value_or(kReplacementCharacter));
    }
}

TEST(Text, CountingAndShorteningTakeDamagedBytesAsCharacters)
{
    struct Case {
        std::string_view text;
        std::size_t characters;
        std::string_view firstTwo;
    };
    // "\xED\xA0\x80" counts as 3 because each byte is damaged on its own, so its first two
    // characters are two bytes. The text with Ä, the euro sign and the rocket has 9 bytes, and its
    // first two characters take 2 + 3 = 5 of them.
    const std::vector<Case> cases = {
        {"", 0, ""},
        {"a", 1, "a"},
        {"abc", 3, "ab"},
        {"\xC3\x84\xE2\x82\xAC\xF0\x9F\x9A\x80", 3, "\xC3\x84\xE2\x82\xAC"},
        {"\xED\xA0\x80", 3, "\xED\xA0"},          // a surrogate: three damaged bytes
        {"\x80\x80x", 3, "\x80\x80"},             // stray continuation bytes count too
        {"\xE2\x82", 2, "\xE2\x82"},
        {"\xC3\xA4\x80", 2, "\xC3\xA4\x80"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "a text of " << c.text.size() << " bytes");
        EXPECT_EQ(utf8Characters(c.text), c.characters);
        EXPECT_EQ(firstCharacters(c.text, 2), c.firstTwo);
        EXPECT_EQ(firstCharacters(c.text, 0), "");
        // Asking for more characters than there are gives the whole text, damaged bytes included.
        EXPECT_EQ(firstCharacters(c.text, 99), c.text);
    }
}

TEST(Text, EncodedCodePointsDecodeAsThemselves)
{
    // Mostly the code points on either side of each change of length, such as 0x7FF with 2 bytes
    // and 0x800 with 3. Surrogates are absent, since they have no well-formed encoding to read
    // back.
    const std::vector<std::pair<char32_t, std::size_t>> cases = {
        {0, 1},     {0x7F, 1},   {0x80, 2},    {0x7FF, 2},     {0x800, 3},
        {0xD7FF, 3}, {0xFFFD, 3}, {0xFFFF, 3}, {0x10000, 4},   {0x10FFFF, 4},
    };
    for (const auto &[codePoint, length] : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << std::uint32_t(codePoint));
        std::string text;
        appendUtf8(text, codePoint);
        // text was empty before the call, so its size is the length of this one character.
        ASSERT_EQ(text.size(), length);
        const Utf8Char back = utf8CharAt(text, 0);
        EXPECT_FALSE(back.damaged);
        EXPECT_EQ(back.length, length);
        EXPECT_EQ(back.codePoint, codePoint);
    }
}

} // namespace
} // namespace qph
