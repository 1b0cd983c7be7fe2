// The scenario parser: what each directive carries, and where and why a bad scenario stops.
#include "ports/trace/trace_scenario.h"

#include <gtest/gtest.h>

namespace qph::trace {
namespace {

// Feeds scenario text to parseScenario and checks its two outcomes: a ParseError with line and
// reason, or a list of directives. The error tests look into the variant directly. The success
// tests go through a helper that reports a parse error as a test failure and returns an empty
// list, so they assert the list's size before they index it. They pin which field of a directive
// each word of the scenario ends up in.
std::vector<Directive> parsed(const std::string &text)
{
    auto result = parseScenario(text);
    if (const ParseError *error = std::get_if<ParseError>(&result)) {
        ADD_FAILURE() << "line " << error->line << ": " << error->reason;
        return {};
    }
    return std::get<std::vector<Directive>>(result);
}

struct ErrorCase {
    const char *scenario;
    int line;
    const char *reason; // a part of the reason
};

TEST(TraceScenario, ReportsTheLineAndReasonOfABadScenario)
{
    const ErrorCase cases[] = {
        {"frobnicate\n", 1, "unknown directive 'frobnicate'"},
        {"# comment\n\n   \nbogus 1\n", 4, "unknown directive 'bogus'"},
        {"Maschine\n", 1, "missing value"},
        {"Maschine 70000\n", 1, "bad value '70000'"},
        {"Maschine 1.5\n", 1, "bad value '1.5'"},
        {"Start x\n", 1, "bad value 'x'"},
        {"tick now\n", 1, "unexpected 'now'"},
        {"press Antwort3\n", 1, "Antwort3"},
        {"scroll\n", 1, "missing position"},
        {"Rahmen 1 2 3\n", 1, "missing Y2"},
        {"Rahmen 1 2 3 4.5\n", 1, "bad value '4.5'"},
        {"var x 1\n", 1, "expected '='"},
        {"var x = \n", 1, "missing value"},
        {"var x = \"open\n", 1, "unterminated string"},
        {"var x = \"a\\qb\"\n", 1, "bad value"},
        {"var x = \"a\"b\n", 1, "bad value"},
        {"fail read\n", 1, "missing variable name"},
        {"fail read x many\n", 1, "bad value 'many'"},
        {"fail read x 5 nodesc\n", 1, "must be a string"},
        {"fail everything\n", 1, "unknown fail 'everything'"},
        {"heal set Auftrag\n", 1, "missing property"},
        {"init Nowhere 28 = 1\n", 1, "unknown element 'Nowhere'"},
        {"init Auftrag 28 1\n", 1, "expected '='"},
        {"text de \"ID\" = plain\n", 1, "must be a string"},
        {"picture \"p.gif\" 10\n", 1, "missing height"},
        {"screen 15\n", 1, "missing"},
        {"textwidth wide\n", 1, "must be a number"},
        {"file \"f\" sideways\n", 1, "unknown file state"},
        {"file \"f\" raw bytes\n", 1, "bad value"},
        {"file \"f\" mtime soon\n", 1, "must be a number"},
        {"var a = 1\nfile \"f\" <<END\none\ntwo\n", 2, "missing END"},
        {"file \"f\" <<EOF\nEND\n", 1, "missing EOF"},
        {"on pump 0 tick\n", 1, "starts at 1"},
        {"on pump 1\n", 1, "missing host action"},
        {"on pump 1 var x = 1\n", 1, "host action"},
        {"on pump 1 Maschine many\n", 1, "bad value 'many'"},
        {"\"quoted\" directive\n", 1, "unknown directive"},
    };
    for (const ErrorCase &c : cases) {
        auto result = parseScenario(c.scenario);
        const ParseError *error = std::get_if<ParseError>(&result);
        // Stops the whole loop when a bad scenario parses, since the next lines read through the
        // pointer; a wrong line or reason only marks its case and lets the others run.
        ASSERT_NE(error, nullptr) << c.scenario;
        EXPECT_EQ(error->line, c.line) << c.scenario;
        EXPECT_NE(error->reason.find(c.reason), std::string::npos) << c.scenario << " gave: " << error->reason;
    }
}

TEST(TraceScenario, LineNumbersCountFileContentAndCrLfLines)
{
    auto result = parseScenario("file \"f\" <<END\r\na\r\nb\r\nEND\r\ntick\r\nnope\r\n");
    const ParseError *error = std::get_if<ParseError>(&result);
    ASSERT_NE(error, nullptr);
    // Counted as file 1, a 2, b 3, END 4, tick 5, nope 6: each CR LF is one line end, and END is
    // recognised although a CR follows it.
    EXPECT_EQ(error->line, 6);
}

TEST(TraceScenario, HostActionsKeepTheirTextForTheEcho)
{
    const std::vector<Directive> d = parsed("  Maschine 3  \nStart -1\nRahmen 0 \"x\" 1.5 -15\npress Antwort2\n"
                                            "scroll 4\nlanguage en\nresize\nshow\nterminate\nnew\ntick\n");
    ASSERT_EQ(d.size(), 11u);
    EXPECT_EQ(d[0].op, Op::Maschine);
    // The echo text loses the blanks around the directive but keeps those inside it.
    EXPECT_EQ(d[0].written, "Maschine 3");
    EXPECT_EQ(d[0].values.at(0), Variant(Int16(3)));
    EXPECT_EQ(d[1].values.at(0), Variant(Int16(-1)));
    EXPECT_EQ(d[2].op, Op::Rahmen);
    // Rahmen takes values of mixed types and keeps each as written: a whole number as Int16,
    // quoted text as a string, 1.5 as a double.
    ASSERT_EQ(d[2].values.size(), 4u);
    EXPECT_EQ(d[2].values[1], Variant("x"));
    EXPECT_EQ(d[2].values[2], Variant(1.5));
    EXPECT_EQ(d[2].values[3], Variant(Int16(-15)));
    // The word after press or language goes into name, not into values.
    EXPECT_EQ(d[3].name, "Antwort2");
    EXPECT_EQ(d[5].name, "en");
    for (const Directive &directive : d)
        EXPECT_TRUE(isHostAction(directive.op)) << directive.written;
}

TEST(TraceScenario, PlatformStateDirectives)
{
    const std::vector<Directive> d = parsed("var \"Ch1.M1_T_rezept<.mM1_mw_ph_bits_vs>\" = 8\n"
                                            "fail read x\n"
                                            "fail write \"y\" 13\n"
                                            "fail read z 7 \"Out of luck\"\n"
                                            "init LogText(1) Width = 3000\n"
                                            "fail set AuftragBeschr 17\n"
                                            "text en \"@Q.10\" = \"Order\"\n"
                                            "picture \"Standard\\\\OK_1280.gif\" 1350 1350.5\n"
                                            "file \"C:\\\\log\" mtime 45000.5\n"
                                            "on pump 2 press Antwort1\n");
    ASSERT_EQ(d.size(), 10u);
    EXPECT_EQ(d[0].name, "Ch1.M1_T_rezept<.mM1_mw_ph_bits_vs>");
    EXPECT_EQ(d[0].values.at(0), Variant(Int16(8)));
    // Without a number, fail read falls back to this one and its description.
    EXPECT_EQ(d[1].number, -2147467259);
    EXPECT_EQ(d[1].text, "Unspecified error");
    EXPECT_EQ(d[2].name, "y");
    EXPECT_EQ(d[2].number, 13);
    EXPECT_EQ(d[2].text, "Type mismatch"); // a number without description takes its standard one
    EXPECT_EQ(d[3].text, "Out of luck");
    // The index in parentheses stays part of the element name; it is not split off.
    EXPECT_EQ(d[4].name, "LogText(1)");
    EXPECT_EQ(d[4].prop, "Width");
    // A member given by number is still held as text, in the same field as a member name such as
    // Width.
    EXPECT_EQ(d[5].prop, "17");
    // For text, prop holds the language, name the text's ID and text the wording.
    EXPECT_EQ(d[6].prop, "en");
    EXPECT_EQ(d[6].name, "@Q.10");
    EXPECT_EQ(d[6].text, "Order");
    EXPECT_EQ(d[7].name, "Standard\\OK_1280.gif");
    EXPECT_EQ(d[7].y, 1350.5);
    // The mtime value shares the coordinate field x, while a picture's height sits in y.
    EXPECT_EQ(d[8].x, 45000.5);
    EXPECT_EQ(d[9].count, 2);
    // The action after on pump is parsed as a directive of its own, so its echo text leaves out
    // the on pump 2 prefix.
    ASSERT_NE(d[9].action, nullptr);
    EXPECT_EQ(d[9].action->op, Op::Press);
    EXPECT_EQ(d[9].action->written, "press Antwort1");
}

TEST(TraceScenario, FileContentIsVerbatimWithCrLfLineEnds)
{
    const std::vector<Directive> d = parsed("file \"log\" <<END\n"
                                            "# not a comment\n"
                                            "\n"
                                            "trailing  \n"
                                            "euro \\x80 C:\\path\n"
                                            "END\n"
                                            "file \"raw\" raw \"a\\rb\\nc\\xFF\"\n");
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].op, Op::FileWrite);
    // Between the markers nothing is skipped or trimmed, and each LF of the scenario becomes CR
    // LF. \x80 turns into one byte, but the backslash in C:\path stays, although an unknown escape
    // in a quoted string is an error.
    EXPECT_EQ(d[0].text, "# not a comment\r\n\r\ntrailing  \r\neuro \x80 C:\\path\r\n");
    // Raw content gets no line end added or changed: the lone CR and lone LF stay as they are.
    EXPECT_EQ(d[1].text, "a\rb\nc\xFF");
}

} // namespace
} // namespace qph::trace
