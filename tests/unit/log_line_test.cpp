/*
 * Feeds single log lines through PrepareLogLine with a small in-memory text table and checks the
 * returned line, the identifiers asked for and the date parts. The expected results fix an order
 * of work: the line is shortened first, then @ references are replaced, then the date field before
 * the first ; is rewritten. Table cases start from zeroed date parts, while the tests below them
 * may pass one LogDateParts through several calls to show what carries over. The last test calls
 * readNumber directly.
 */
#include "automation/runtime_error.h"
#include "log/log_line.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace qph {
namespace {

// A language with a few texts; any other identifier fails like the kit's lookup (5).
class Language {
public:
    // Keys carry the leading @ but not the closing !. "@Z tail" contains a blank because a
    // reference without ! takes the whole rest of the line as its identifier.
    std::map<std::string, std::string> texts{
        {"@A", "Alpha"},         {"@B", "Beta"},          {"@Z tail", "Zed"},
        {"@AT", "mail@host"},    {"@D", "2004-03-01 08:15:07"}, {"@Q.Unit.3", "Pumpe 3"},
    };
    std::vector<std::string> asked;

    // The returned function captures this, so the Language must outlive it; texts added before a
    // lookup runs are found by it.
    LogLookup lookup()
    {
        return [this](const std::string &identifier) {
            // Recorded before the search, so failed lookups appear in asked too.
            asked.push_back(identifier);
            auto it = texts.find(identifier);
            if (it == texts.end())
                raise(err::InvalidCall, "VWSLanguage");
            return it->second;
        };
    }
};

struct Case {
    const char *what;
    std::string line;
    // 1 gives day.month.year, 2 gives year/month/day, and any other value gives month-day-year.
    Int16 dateFormat;
    std::string prepared;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.what; }

class LogLineTable : public testing::TestWithParam<Case> {};

TEST_P(LogLineTable, PreparesTheLineAsShown)
{
    const Case &c = GetParam();
    Language language;
    LogDateParts dateParts{};
    EXPECT_EQ(PrepareLogLine(c.line, c.dateFormat, dateParts, language.lookup()), c.prepared) << c.what;
}

// Two cases worth tracing: in "2004-2.5-1.5" both halves go to the even neighbour, so month and
// day are 2. In "2004-03-01T08:15:07" no blank ends the day, which becomes 0, and the hour then
// reads "01T08" up to the first : and gets 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogLineTable,
    testing::Values(
        Case{"plain text", "Pumpe steht", 1, "Pumpe steht"},
        Case{"a ! without @ stays, only the first ! behind @ is taken", "a!b @A!c!d", 1, "a!b Alphac!d"},
        Case{"two references, text between them stays, no blank added", "x @A! mid @B!end", 1, "x Alpha mid Betaend"},
        Case{"a reference without ! runs to the end of the line", "see @Z tail", 1, "see Zed"},
        Case{"an @ in a looked-up text shows and is not looked up again", "to @AT! now", 1, "to mail@host now"},
        Case{"%%% in the file shows as @", "100%%% done", 1, "100@ done"},
        Case{"a failed lookup leaves the identifier with its @, without its !", "x @nix! y", 1, "x @nix y"},
        Case{"a failed lookup to the end of the line", "x @nix y", 1, "x @nix y"},
        Case{"identifiers are case-sensitive", "@a!", 1, "@a"},
        Case{"date layout 1", "2004-3-1 8:5:7;Fehler", 1, "01.03.2004 - 08:05:07;Fehler"},
        Case{"date layout 2", "2004-3-1 8:5:7;Fehler", 2, "2004/03/01 - 08:05:07;Fehler"},
        Case{"any other layout puts the month first", "2004-3-1 8:5:7;Fehler", 0, "03-01-2004 - 08:05:07;Fehler"},
        Case{"layout 3 is the month-first one too", "2004-03-01 08:15:07;F", 3, "03-01-2004 - 08:15:07;F"},
        Case{"only the numbers of the date field survive", "2004-03-01 08:15:07 UTC;x", 1, "01.03.2004 - 08:15:07;x"},
        Case{"text behind the first ; is kept, later ; included", "2004-03-01 08:15:07;a;b", 1,
             "01.03.2004 - 08:15:07;a;b"},
        Case{"blanks inside a number are skipped", "2 004-03-01 08:15:07;x", 1, "01.03.2004 - 08:15:07;x"},
        Case{"halves round to even", "2004-2.5-1.5 8:5:7;x", 1, "02.02.2004 - 08:05:07;x"},
        Case{"a missing terminator gives 0 and leaves the rest for the next part", "2004-03-01T08:15:07;x", 1,
             "00.03.2004 - 01:15:07;x"},
        Case{"the year keeps all its digits", "12345-1-2 3:4:5;x", 2, "12345/01/02 - 03:04:05;x"},
        Case{"the year has at least four digits", "5-1-2 3:4:5;x", 2, "0005/01/02 - 03:04:05;x"},
        Case{"a field without - keeps its text", "08:15:07;kein Datum", 1, "08:15:07;kein Datum"},
        Case{"a field without : keeps its text", "2004-03-01;kein Datum", 1, "2004-03-01;kein Datum"},
        Case{"a lone ; is no date", ";x", 1, ";x"},
        Case{"references are replaced before the date is read", "@D!;Start", 1, "01.03.2004 - 08:15:07;Start"},
        Case{"a reference behind the date", "2004-03-01 08:15:07;@Q.Unit.3! steht", 2,
             "2004/03/01 - 08:15:07;Pumpe 3 steht"}));

TEST(LogLine, FailedLookupIsAskedOnceAndTheLoopEnds)
{
    Language language;
    LogDateParts dateParts{};
    // The search has to go on behind the @ that a failed lookup leaves in place; starting over
    // would find "@x" again without end.
    EXPECT_EQ(PrepareLogLine("@x! @y", 1, dateParts, language.lookup()), "@x @y");
    EXPECT_EQ(language.asked, (std::vector<std::string>{"@x", "@y"}));
}

TEST(LogLine, LookedUpAtIsNotAskedAgain)
{
    Language language;
    // The text looks like a complete reference itself, so a second pass over replaced text would
    // turn it into "Alpha".
    language.texts["@R"] = "@A!";
    LogDateParts dateParts{};
    EXPECT_EQ(PrepareLogLine("@R!", 1, dateParts, language.lookup()), "@A!");
    EXPECT_EQ(language.asked, (std::vector<std::string>{"@R"}));
}

TEST(LogLine, DatePartsCarryFromLineToLineAndAPartOutOfRangeKeepsItsValue)
{
    Language language;
    // One object for all the calls below, since the carrying over is what is tested.
    LogDateParts dateParts{};
    EXPECT_EQ(PrepareLogLine("2004-3-1 8:5:7;a", 1, dateParts, language.lookup()), "01.03.2004 - 08:05:07;a");
    // 70000 does not fit 16 bits, so the year stays 2004; the other parts are read anew.
    EXPECT_EQ(PrepareLogLine("70000-4-2 9:6:8;b", 1, dateParts, language.lookup()), "02.04.2004 - 09:06:08;b");
    EXPECT_EQ(dateParts, (LogDateParts{2004, 4, 2, 9, 6, 8}));
    // A field that is no date neither shows nor changes them.
    EXPECT_EQ(PrepareLogLine("12:00;c", 1, dateParts, language.lookup()), "12:00;c");
    EXPECT_EQ(dateParts, (LogDateParts{2004, 4, 2, 9, 6, 8}));
}

TEST(LogLine, LongLinesAreShortenedToWholeCharacters)
{
    Language language;
    LogDateParts dateParts{};
    EXPECT_EQ(PrepareLogLine(std::string(40000, 'x'), 1, dateParts, language.lookup()),
              std::string(kLogLineMaxCharacters, 'x'));
    std::string umlauts;
    // 33000 characters make 66000 bytes. The result must hold kLogLineMaxCharacters characters,
    // twice as many bytes; a limit counted in bytes would keep only half of them.
    for (int i = 0; i < 33000; ++i)
        umlauts += "\xC3\xBC"; // ü
    const std::string prepared = PrepareLogLine(umlauts, 1, dateParts, language.lookup());
    EXPECT_EQ(prepared, umlauts.substr(0, 2 * kLogLineMaxCharacters));
    // Shortened before preparing: a reference behind the cut is never looked up.
    EXPECT_EQ(PrepareLogLine(std::string(kLogLineMaxCharacters, 'x') + "@A!", 1, dateParts, language.lookup()),
              std::string(kLogLineMaxCharacters, 'x'));
    EXPECT_TRUE(language.asked.empty());
}

TEST(LogLine, NumberReadingFollowsTheRuntime)
{
    // Blanks are skipped and reading stops at the first character that cannot continue the number.
    // Both e and d start an exponent, so "2d2" is 2 * 100, and an exponent without digits is
    // ignored.
    EXPECT_EQ(readNumber(" 12 3abc"), 123);
    EXPECT_EQ(readNumber("-7-"), -7);
    EXPECT_EQ(readNumber("1.5e1x"), 15);
    EXPECT_EQ(readNumber("2d2"), 200);
    EXPECT_EQ(readNumber("3e"), 3);
    EXPECT_EQ(readNumber("&H1F:"), 31);
    // 65535 fits 16 bits and is taken as signed, hence -1.
    EXPECT_EQ(readNumber("&HFFFF"), -1);
    EXPECT_EQ(readNumber("&O17"), 15);
    EXPECT_EQ(readNumber("&H0FFFF"), -1); // the value decides the width, not the digits as in a conversion
    EXPECT_EQ(readNumber("&O8"), 0);
    EXPECT_EQ(readNumber("&H"), 0);
    // This value needs 33 bits, one more than the widest result holds.
    EXPECT_THROW(readNumber("&H100000000"), AutomationError);
    EXPECT_EQ(readNumber("abc"), 0);
    EXPECT_EQ(readNumber(""), 0);
    EXPECT_EQ(readNumber("."), 0);
    // Too small a number quietly becomes 0, while too large a one throws.
    EXPECT_EQ(readNumber("1e-999"), 0);
    EXPECT_THROW(readNumber("1e999"), AutomationError);
}

} // namespace
} // namespace qph
