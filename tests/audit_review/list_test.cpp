/*
 * Runs the audit tool's list command on small sealed trails and checks its filters, table, CSV and
 * exit status. ListTest writes kTrail to a temporary folder and runs the command there; most
 * filter checks are then reduced to the seq numbers that seqsOf picks out of the CSV. The last
 * tests call csvField, spanOf and lineInstant directly. Bare dates depend on the process's time
 * zone, so the tests that use them set Berlin first.
 */
#include "audit_review/run_audit.h"
#include "audit_review/sealed_trail.h"
#include "list_output.h"
#include "trail_time.h"
#include "unit/runtime_temp_dir.h"

#include <csv.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

namespace qph::test {
namespace {

// A morning and a night of one panel, around midnight in Berlin (+01:00 in winter).
const std::vector<TimedRecord> kTrail = {
    {"2027-01-04T08:00:00.000+01:00", R"(panel started: version "1.0.1" project "/plant/p" run folder "/plant/run")"},
    {"2027-01-04T08:01:00.000+01:00", R"(sign-in "mara")"},
    {"2027-01-04T08:02:00.000+01:00",
     R"(sending write "V1" 8 machine "M1" key "OK" order "Rezept 4" state "bereit" language "de" by "mara")"},
    {"2027-01-04T08:02:00.050+01:00", R"(write "V1" 8 delivered by "mara" for seq 3)"},
    {"2027-01-04T23:30:00.000+01:00", R"(sending write "V2" 32 machine "M2" key "Repeat" by "mara")"},
    {"2027-01-04T23:30:00.100+01:00", R"(write "V2" 32 refused: "the machine did not answer" by "mara" for seq 5)"},
    {"2027-01-05T00:10:00.000+01:00", R"(sending write "V1" 8 machine "M1" key "OK" by "olaf")"},
    {"2027-01-05T00:20:00.000+01:00", "unconfirmed: the panel ended before the outcome for seq 7"},
    {"2027-01-05T00:20:00.010+01:00", "panel closed"},
};

// The seq column of list --csv's records, the heading left out.
std::string seqsOf(const std::string &csv)
{
    // Splits at every comma and line break without regard to quotes, which suits trails whose
    // cells hold neither. The result joins the third cells with spaces, as in "3 4 7 8", and is ""
    // when only the heading is there.
    std::istringstream in(csv);
    std::string record;
    std::getline(in, record);
    std::string seqs;
    while (std::getline(in, record)) {
        std::istringstream cells(record);
        std::string cell;
        for (int i = 0; i < 3; ++i)
            std::getline(cells, cell, ',');
        seqs += (seqs.empty() ? "" : " ") + cell;
    }
    return seqs;
}

class ListTest : public ::testing::Test {
protected:
    // The zone is set before any command runs, because a date without an offset is read in it.
    void SetUp() override
    {
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        trail = folder.write("audit.log", sealedTrail(kTrail));
    }
    // Builds the command as "list", then the options, then the files. Without files it takes the
    // fixture's trail, so a test names files only when it needs another one.
    AuditRun list(std::vector<std::string> arguments, std::vector<std::string> files = {})
    {
        arguments.insert(arguments.begin(), "list");
        if (files.empty())
            files = {trail};
        arguments.insert(arguments.end(), files.begin(), files.end());
        return runAudit(arguments, folder.str());
    }
    TempDir folder;
    std::string trail;
};

// The options of one run and the seq numbers it must list, written as seqsOf returns them.
struct FilterCase {
    std::vector<std::string> options;
    std::string seqs;
};

// Shows that a filter can look beyond the line itself: seq 4 names no machine, but its "for seq 3"
// leads to a sending line with M1. Seq 8 belongs to olaf in the same way, through seq 7.
TEST_F(ListTest, FiltersTakeTheLinesTheyName)
{
    // The bounds work to the millisecond. Until 22:30:00.000Z is 23:30:00.000 in Berlin, which
    // takes in seq 5 and leaves out seq 6, written 100 ms later; since 23:30:00.100 starts with
    // seq 6.
    const FilterCase cases[] = {
        {{}, "1 2 3 4 5 6 7 8 9"},
        // A write and an unconfirmed answer have the machine and operator of their sending line.
        {{"--machine", "M1"}, "3 4 7 8"},
        {{"--operator", "olaf"}, "7 8"},
        {{"--outcome", "refused"}, "6"},
        {{"--outcome", "unconfirmed"}, "8"},
        {{"--machine=M1", "--outcome=delivered"}, "4"},
        // A bare date is a day of this computer's time zone, --until through its end.
        {{"--since", "2027-01-05"}, "7 8 9"},
        {{"--until", "2027-01-04"}, "1 2 3 4 5 6"},
        {{"--since", "2027-01-04", "--until", "2027-01-04"}, "1 2 3 4 5 6"},
        // A minute takes in its whole minute; an offset or Z is that zone's time.
        {{"--since", "2027-01-04T08:02", "--until", "2027-01-04T08:02"}, "3 4"},
        {{"--since", "2027-01-04T07:01Z", "--until", "2027-01-04T07:01:00Z"}, "2"},
        {{"--since", "2027-01-04T23:30:00.100+01:00"}, "6 7 8 9"},
        {{"--until", "2027-01-04T22:30:00.000Z"}, "1 2 3 4 5"},
        {{"--panel", "another"}, ""},
    };
    for (const auto &c : cases) {
        auto options = c.options;
        options.push_back("--csv");
        const AuditRun run = list(options);
        // A filter that matches nothing is no error: the case of another panel also ends with 0.
        EXPECT_EQ(run.status, 0) << ::testing::PrintToString(c.options) << run.err;
        EXPECT_EQ(seqsOf(run.out), c.seqs) << ::testing::PrintToString(c.options);
    }
}

// A wrong option must end the command before it prints anything, so that nobody takes a partial
// list for the answer to the question asked.
TEST_F(ListTest, WrongOptionsAreNamedAndListNothing)
{
    const std::vector<std::string> cases[] = {
        {"--since", "yesterday"},
        {"--until", "2027-01-04T25:00"},
        {"--outcome", "lost"},
        {"--machine"},
        {"--colour", "red"},
        {"--plant-store", "host=/nowhere"}, // with files as well
    };
    for (const auto &options : cases) {
        const AuditRun run = list(options);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(options);
        EXPECT_EQ(run.out, "") << ::testing::PrintToString(options);
        EXPECT_NE(run.err, "") << ::testing::PrintToString(options);
    }
    // A file that cannot be opened ends with the same status as a wrong option, and the message
    // must name the file.
    const AuditRun missing = list({}, {folder.str() + "/none.log"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("none.log: cannot be read"), std::string::npos) << missing.err;
}

// Alignment is checked by comparing where a cell starts in its row with where its heading starts
// in the first row.
TEST_F(ListTest, TheTableAlignsItsColumnsAndShowsTheSendingLinesFields)
{
    const AuditRun run = list({"--machine", "M1"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    std::vector<std::string> rows;
    // find counts bytes and "…" has three in UTF-8, so each one is replaced by a single character;
    // otherwise the cells behind it would seem shifted by two.
    for (std::string row; std::getline(in, row);) {
        // Columns counted in characters: the cut panel's "…" takes one.
        for (std::size_t at; (at = row.find("…")) != std::string::npos;)
            row.replace(at, std::string("…").size(), ".");
        rows.push_back(row);
    }
    // The heading and the four lines of M1, seq 3, 4, 7 and 8. So rows[2] is seq 4 and rows[4] is
    // seq 8.
    ASSERT_EQ(rows.size(), 5u) << run.out;
    const auto column = [](const std::string &row, const std::string &cell) { return row.find(cell); };
    EXPECT_EQ(rows[0].rfind("time", 0), 0u);
    // The write of seq 4 shows the machine and key of its sending line, under their headings.
    EXPECT_EQ(column(rows[2], "M1"), column(rows[0], "machine")) << run.out;
    EXPECT_EQ(column(rows[2], "OK"), column(rows[0], "key")) << run.out;
    EXPECT_EQ(column(rows[2], "delivered"), column(rows[0], "outcome")) << run.out;
    EXPECT_NE(rows[2].find("write V1 8"), std::string::npos) << run.out;
    // "unconfirmed" is the longest outcome listed here, so just the two spaces between columns
    // follow it.
    EXPECT_EQ(column(rows[4], "unconfirmed  the panel ended"), column(rows[0], "outcome")) << run.out;
}

// Control characters in a trail could clear or rewrite the terminal, so the table has to show them
// as escapes.
TEST_F(ListTest, HostileTextsNeverReachTheTerminalRawAndWideOnesAreCut)
{
    const std::string longReason(200, 'x');
    // In the raw string \x1b is four plain characters, the trail's own way of writing an escape
    // character. The table must print those four again and not the single byte they stand for.
    const std::string hostile = sealedTrail({
        {"2027-01-04T08:00:00.000+01:00", R"(sending write "V1" 8 machine "M\x1b[2J" key "OK" by "ma\nra")"},
        {"2027-01-04T08:00:00.100+01:00", "write \"V1\" 8 refused: \"" + longReason + "\" by \"ma\\nra\" for seq 1"},
    });
    const AuditRun run = list({}, {folder.write("hostile.log", hostile)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("M\\x1b[2J"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("ma\\nra"), std::string::npos) << run.out;
    // The 200 characters must not appear in full; the next but one check wants the cut marked by
    // "…".
    EXPECT_EQ(run.out.find(longReason), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("xxx…"), std::string::npos) << run.out;
}

TEST_F(ListTest, LinesThatCannotBeReadAreNamedAndTheRestListed)
{
    std::string text = sealedTrail(kTrail);
    text.insert(text.find("seq 2 "), "a line without a seal\n");
    const AuditRun run = list({"--csv"}, {folder.write("damaged.log", text)});
    // 1 lies between the other two results: the list was printed, but something was left out of
    // it.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(seqsOf(run.out), "1 2 3 4 5 6 7 8 9");
    EXPECT_NE(run.err.find("damaged.log: line 2: left out: it carries no sha256 seal"), std::string::npos) << run.err;
}

struct CsvCase {
    std::string cell;
    std::string field;
};

// Two separate rules meet here. A comma, a quote, a line feed or a carriage return puts the cell
// in quotes; a first character that a spreadsheet may take for a formula gets an apostrophe in
// front. "\tcmd" needs only the apostrophe, "\rcmd" needs both, and "a=b" neither, since its sign
// is not at the start.
TEST(CsvField, QuotesAsRfc4180AndDisarmsFormulas)
{
    const CsvCase cases[] = {
        {"mara", "mara"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"+1", "'+1"},
        {"-2", "'-2"},
        {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
        {"\tcmd", "'\tcmd"},
        {"\rcmd", "\"'\rcmd\""},
        {"a=b", "a=b"},
        {"Rezept-4", "Rezept-4"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(audit::csvField(c.cell), c.field) << ::testing::PrintToString(c.cell);
}

// libcsv, strictly, reads back from list --csv exactly the cells of a line with hostile texts.
TEST_F(ListTest, CsvReadsBackWithTheCellsOfTheTrail)
{
    // The operator has a comma, quotes and a line break at once, so a mistake in quoting would
    // change the number of cells or rows.
    const std::string hostile = sealedTrail({
        {"2027-01-04T08:00:00.000+01:00", R"(sending write "V1" 8 machine "=1+1" key "OK" by "@evil, \"the\"\nboss")"},
    });
    const AuditRun run = list({"--csv"}, {folder.write("hostile.log", hostile)});
    ASSERT_EQ(run.status, 0) << run.err;
    // Starts with one empty row for the first cells to go into; each end of a record then opens
    // the next.
    struct Cells {
        std::vector<std::vector<std::string>> rows{{}};
    } cells;
    csv_parser parser;
    // The strict flags make a misplaced quote, or one left open at the end, an error; by default
    // libcsv lets both pass.
    ASSERT_EQ(csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI), 0);
    // libcsv takes plain function pointers, so the lambdas may capture nothing and get the cells
    // through the void pointer.
    const auto field = [](void *text, size_t length, void *into) {
        static_cast<Cells *>(into)->rows.back().emplace_back(static_cast<char *>(text), length);
    };
    const auto end = [](int, void *into) { static_cast<Cells *>(into)->rows.emplace_back(); };
    // csv_parse returns the number of bytes it used and stops early at an error, so anything short
    // of the full size is a failure.
    ASSERT_EQ(csv_parse(&parser, run.out.data(), run.out.size(), field, end, &cells), run.out.size());
    ASSERT_EQ(csv_fini(&parser, field, end, &cells), 0);
    csv_free(&parser);
    // The end of the last record opened one more row, which stays empty.
    cells.rows.pop_back();
    ASSERT_EQ(cells.rows.size(), 2u) << run.out;
    const auto &heading = cells.rows[0];
    const auto &row = cells.rows[1];
    ASSERT_EQ(row.size(), heading.size());
    // Cells are found by heading, so the order of the columns may change. The name must be one of
    // the headings; the equal sizes checked above then make its index valid in the row.
    const auto cell = [&](const std::string &name) {
        return row[std::find(heading.begin(), heading.end(), name) - heading.begin()];
    };
    // The apostrophe is part of the cell itself and so is still there after reading, while the
    // quotes of the CSV are gone.
    EXPECT_EQ(cell("machine"), "'=1+1");
    EXPECT_EQ(cell("operator"), "'@evil, \"the\"\nboss");
    EXPECT_EQ(cell("kind"), "sending");
    EXPECT_EQ(cell("seq"), "1");
}

struct SpanCase {
    const char *text;
    const char *begin; // as UTC, "" for none
    const char *end;
};

// An Instant counts milliseconds since 1970 in UTC. Adding 1000 and dropping the first digit keeps
// the leading zeros: 7 ms becomes "1007" and then "007".
std::string utc(audit::Instant instant)
{
    const std::time_t seconds = instant / 1000;
    std::tm fields{};
    ::gmtime_r(&seconds, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields);
    return std::string(text) + "." + std::to_string(1000 + instant % 1000).substr(1) + "Z";
}

// Runs without the ListTest fixture and therefore sets the zone itself.
TEST(Span, DatesAndTimesNameTheirWholeUnitInTheirZone)
{
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    // The end is the first instant after the unit, so 14:05 ends at 14:06:00.000. An offset is
    // subtracted to get UTC: 14:05 at -05:30 is 19:35Z. A date that does not exist, such as 29
    // February 2027, gives no span.
    const SpanCase cases[] = {
        {"2027-01-04", "2027-01-03T23:00:00.000Z", "2027-01-04T23:00:00.000Z"},
        // The day summer time begins has 23 hours.
        {"2027-03-28", "2027-03-27T23:00:00.000Z", "2027-03-28T22:00:00.000Z"},
        {"2027-01-04T14:05", "2027-01-04T13:05:00.000Z", "2027-01-04T13:06:00.000Z"},
        {"2027-01-04 14:05:09", "2027-01-04T13:05:09.000Z", "2027-01-04T13:05:10.000Z"},
        {"2027-01-04T14:05:09.123Z", "2027-01-04T14:05:09.123Z", "2027-01-04T14:05:09.124Z"},
        {"2027-01-04T14:05-05:30", "2027-01-04T19:35:00.000Z", "2027-01-04T19:36:00.000Z"},
        {"2027-12-31T23:59:59Z", "2027-12-31T23:59:59.000Z", "2028-01-01T00:00:00.000Z"},
        {"04.01.2027", "", ""},
        {"2027-13-01", "", ""},
        {"2027-02-29", "", ""},
        {"2028-02-29", "2028-02-28T23:00:00.000Z", "2028-02-29T23:00:00.000Z"},
        {"2027-01-04T14", "", ""},
        {"2027-01-04T14:05+1", "", ""},
        {"2027-01-04T14:05:09.1", "", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        const auto span = audit::spanOf(c.text);
        // An empty begin marks a text that must be refused, so there is no span to compare.
        if (std::string(c.begin).empty()) {
            EXPECT_FALSE(span) << c.text;
            continue;
        }
        ASSERT_TRUE(span) << c.text;
        EXPECT_EQ(utc(span->begin), c.begin) << c.text;
        EXPECT_EQ(utc(span->end), c.end) << c.text;
    }
    // A line of an old trail, without an offset, is in this computer's zone.
    EXPECT_EQ(utc(*audit::lineInstant("2026-12-22 08:15:07.123")), "2026-12-22T07:15:07.123Z");
    // The offset in the line wins over the zone of the computer: 14:05 at +02:00 is 12:05 in UTC.
    EXPECT_EQ(utc(*audit::lineInstant("2027-07-04T14:05:09.123+02:00")), "2027-07-04T12:05:09.123Z");
    // A trail line must carry milliseconds, whereas spanOf also takes a time that stops at the
    // second.
    EXPECT_FALSE(audit::lineInstant("2027-07-04T14:05:09+02:00"));
}

} // namespace
} // namespace qph::test
