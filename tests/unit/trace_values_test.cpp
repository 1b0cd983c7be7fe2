// How the transcript writes values, and how a scenario spells them.
#include "platform/outside_objects.h"
#include "ports/trace/trace_values.h"

#include <gtest/gtest.h>

#include <memory>

namespace qph::trace {
namespace {

// Pairs a value with the exact text formatValue must give for it; the text doubles as the failure
// message, so a broken row can be told from the rest.
struct FormatCase {
    Variant value;
    const char *text;
};

TEST(TraceValues, FormatsEveryKindAsTheTranscriptWritesIt)
{
    // The literals are escaped for C++ as well as for the transcript: a path with one backslash
    // comes out of formatValue with two, which take four in the source. The strings with control
    // bytes carry an explicit length, since a plain literal would end at the embedded zero byte.
    // The letter e is spelled \x65 because it is a hex digit and would otherwise be swallowed by
    // the escape before it.
    const FormatCase cases[] = {
        {Variant(), "Empty"},
        {Variant::null(), "Null"},
        {Variant::boolean(True), "True"},
        {Variant::boolean(False), "False"},
        {Variant::boolean(1), "True"}, // a Boolean holds what it was given; any non-zero is True
        {Variant(Int16(8)), "8"},
        {Variant(Int16(-32760)), "-32760"},
        {Variant(Int32(1745027072)), "1745027072"},
        {Variant(Int32(-2147467259)), "-2147467259"},
        {Variant(7800.0f), "7800"},
        {Variant(6918.75f), "6918.75"},
        {Variant(6240.234375f), "6240.234375"},
        {Variant(0.5859375f), "0.5859375"},
        {Variant(0.8f), "0.800000011920929"}, // widened to double first
        {Variant(-0.5), "-0.5"},
        {Variant(0.1), "0.1"},
        {Variant::date(45000), "45000"},
        {Variant::date(45000 + 1 / 86400.0), "45000.00001157408"},
        {Variant(""), "\"\""},
        {Variant("M1"), "\"M1\""},
        {Variant("Standard\\OK_1280.gif"), "\"Standard\\\\OK_1280.gif\""},
        {Variant("say \"hi\""), "\"say \\\"hi\\\"\""},
        {Variant("a\rb\nc\td"), "\"a\\rb\\nc\\td\""},
        {Variant(std::string("\x01\x1f\x7f", 3)), "\"\\x01\\x1F\\x7F\""},
        {Variant(std::string("nul\0end", 7)), "\"nul\\x00end\""},
        {Variant("Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC \xF0\x9F\x99\x82"), "\"Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC \xF0\x9F\x99\x82\""},
        {Variant("\xC2\x85"), "\"\\x85\""},      // a C1 control character (NEL)
        {Variant("bad \xFF byte"), "\"bad \\xFF byte\""}, // no UTF-8: the byte is shown
        {Variant(ObjectRef(std::make_shared<Picture>("Standard\\OK_1280.gif", 1350, 1350))),
         "<picture \"Standard\\\\OK_1280.gif\">"},
        {Variant::nothing(), "none"},
    };
    for (const FormatCase &c : cases)
        EXPECT_EQ(formatValue(c.value), c.text) << c.text;
}

struct ParseCase {
    const char *word;
    Variant value;
};

TEST(TraceValues, ReadsScenarioValues)
{
    // The spelling picks the kind. A whole number takes the narrowest integer that holds it, so
    // -32768 is still 16 bits wide and 32768 is not; a decimal point gives a double even when no
    // digit follows it, as in "7.".
    const ParseCase cases[] = {
        {"1", Variant(Int16(1))},
        {"-32768", Variant(Int16(-32768))},
        {"32768", Variant(Int32(32768))}, // too big for 16 bits: a 32-bit value
        {"-2147483648", Variant(Int32(-2147483648LL))},
        {"1.5", Variant(1.5)},
        {"-0.25", Variant(-0.25)},
        {"7.", Variant(7.0)},
        {"True", Variant::boolean(True)},
        {"False", Variant::boolean(False)},
        {"Empty", Variant()},
        {"Null", Variant::null()},
        {"none", Variant::nothing()},
        {"\"\"", Variant("")},
        {"\"M1\"", Variant("M1")},
        {"\"a\\\"b\\\\c\"", Variant("a\"b\\c")},
        {"\"\\r\\n\\t\"", Variant("\r\n\t")},
        {"\"\\x41\\x7f\"", Variant("A\x7f")},
        {"\"\\xFC\"", Variant("\xC3\xBC")}, // a code point of the text, as UTF-8
    };
    for (const ParseCase &c : cases) {
        const std::optional<Variant> value = parseValue(c.word);
        // Leaves the test when nothing was parsed, so that the dereference below does not touch an
        // empty optional.
        ASSERT_TRUE(value.has_value()) << c.word;
        EXPECT_EQ(*value, c.value) << c.word;
    }
}

TEST(TraceValues, RefusesWhatIsNoValue)
{
    // Near misses of the accepted forms. 2147483648 is one past the 32-bit range and is refused,
    // not widened to a double; "true" shows that the words are case-sensitive, and \x needs two
    // hex digits.
    for (const char *word : {"", "seven", "2147483648", "+1", "1e5", "1.2.3", ".", "-", "1,5", "true", "0x10",
                             "\"bad \\q escape\"", "\"short \\x4\"", "nan", "inf"})
        EXPECT_FALSE(parseValue(word).has_value()) << word;
}

TEST(TraceValues, WhatTheTranscriptWritesReadsBack)
{
    // These values keep their kind through the text: 70000 needs 32 bits and 6918.75 shows its
    // decimal point. A Single of 7800 would not, as it is written without a point and would be
    // read as a 16-bit integer.
    for (const Variant &v : {Variant("tab\there \"q\" \\ \x01 \xC3\xBC"), Variant(Int16(-7)), Variant(Int32(70000)),
                             Variant(6918.75), Variant::boolean(True), Variant::null()}) {
        const std::optional<Variant> back = parseValue(formatValue(v));
        ASSERT_TRUE(back.has_value()) << formatValue(v);
        EXPECT_EQ(*back, v) << formatValue(v);
    }
}

// Differs from parseValue in two ways: \x gives one raw byte instead of a code point in UTF-8, and
// an unknown escape is kept as it stands instead of making the line invalid.
TEST(TraceValues, FileLinesTakeBytesAndKeepStrayBackslashes)
{
    EXPECT_EQ(unescapeFileLine("C:\\RuzuzEdodad\\qph.log"), "C:\\RuzuzEdodad\\qph.log");
    EXPECT_EQ(unescapeFileLine("a\\\\b"), "a\\b");
    EXPECT_EQ(unescapeFileLine("euro \\x80 \\xfc"), "euro \x80 \xfc"); // bytes of the 8-bit code page
    EXPECT_EQ(unescapeFileLine("cr\\r lf\\n tab\\t quote\\\""), "cr\r lf\n tab\t quote\"");
    // A backslash at the very end has no character to escape and stays.
    EXPECT_EQ(unescapeFileLine("end\\"), "end\\");
    EXPECT_EQ(unescapeFileLine("\\xZZ"), "\\xZZ");
}

} // namespace
} // namespace qph::trace
