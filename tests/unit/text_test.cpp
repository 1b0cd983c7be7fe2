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
        EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal);
        EXPECT_EQ(equalsIgnoringCase(c.b, c.a), c.equal);
        EXPECT_EQ(lowercased(c.a) == lowercased(c.b), c.equal);
    }
    EXPECT_EQ(lowercased("MiXed \xC3\x84 @[Z]"), "mixed \xC3\x84 @[z]");
    EXPECT_EQ(asciiUpper('c'), 'C');
    EXPECT_EQ(asciiUpper('{'), '{');
    EXPECT_EQ(asciiUpper('\xE4'), '\xE4');
}

TEST(Text, TrimmingTakesOnlyTheBlanksItIsGiven)
{
    struct Case {
        std::string_view text, blanks, expected;
    };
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
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (read) {
            EXPECT_EQ(read->value, c.expected->value);
            EXPECT_EQ(read->count, c.expected->count);
        }
    }
}

} // namespace
} // namespace qph
