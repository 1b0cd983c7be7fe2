// The trail's lines taken apart again: every kind the panel writes comes back with the fields it
// was written with, texts with quotes, backslashes and line ends included, and a line that is no
// trail line is named as such.
#include "protocol/handshake.h"
#include "runtime/audit/audit_trail.h"
#include "runtime/audit/trail_line.h"
#include "runtime_temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>

using namespace qph;
using namespace qph::runtime;

namespace {

// The handshake variable the answer cases write to. Its name alone lets the parser name the
// machine "M1" and, together with value 8, the key "OK"; neither is passed to the trail
// separately.
const std::string kBitsZs = protocol::HandshakeName("M1", protocol::BitsZSSuffix);

// Splits the file at line ends. A last line without its line end still counts, and a file that
// cannot be opened gives an empty vector, which the caller has to check before it uses back().
std::vector<std::string> linesOf(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(TrailLine, EveryKindComesBackWithTheFieldsItWasWrittenWith)
{
    using Kind = TrailLine::Kind;
    // One round trip: write puts a line into a fresh trail, expect checks the last line parsed
    // back. An ASSERT inside either function leaves only that function, so the loop still goes on
    // to read the file.
    struct Case {
        const char *what;
        std::function<void(AuditTrail &)> write;
        std::function<void(const TrailLine &)> expect;
    };
    // The line end in the state has to be escaped when written, or linesOf would cut the record in
    // two and back() would be a mere fragment. The first case's functions hold this by reference,
    // so it must outlive the table.
    const AnswerShown shown{"Rezept \"A\" laden", "Bereit\nwartet", "de"};
    const std::vector<Case> cases = {
        {"an answer about to leave, with what was shown",
         [&](AuditTrail &t) { ASSERT_TRUE(t.sending(kBitsZs, Variant(Int16(8)), "mara", &shown)); },
         [&](const TrailLine &l) {
             EXPECT_EQ(l.kind, Kind::Sending);
             EXPECT_EQ(l.variable, kBitsZs);
             EXPECT_EQ(l.value, "8");
             EXPECT_EQ(l.machine, "M1");
             EXPECT_EQ(l.key, "OK");
             EXPECT_EQ(l.order, shown.order);
             EXPECT_EQ(l.state, shown.state);
             EXPECT_EQ(l.language, "de");
             EXPECT_EQ(l.by, "mara");
         }},
        {"a write to a tag, not an answer",
         [](AuditTrail &t) { ASSERT_TRUE(t.sending("Ch1.Speed", Variant(std::string("fast \\ \"now\"")), "anyone")); },
         [](const TrailLine &l) {
             EXPECT_EQ(l.kind, Kind::Sending);
             EXPECT_EQ(l.value, "\"fast \\\\ \\\"now\\\"\"");
             // The tag is no handshake name, so there is no machine to derive from it.
             EXPECT_EQ(l.machine, "");
             EXPECT_EQ(l.by, "anyone");
         }},
        {"a refused outcome with its reason and seq",
         [](AuditTrail &t) {
             ASSERT_TRUE(t.record(kBitsZs, Variant(Int16(32)), WriteOutcome::Refused, "no \"link\"\tnow", "ömer", 7));
         },
         [](const TrailLine &l) {
             EXPECT_EQ(l.kind, Kind::Write);
             EXPECT_EQ(l.outcome, "refused");
             EXPECT_EQ(l.reason, "no \"link\"\tnow");
             EXPECT_EQ(l.by, "ömer");
             // The seq handed to record, which points at another line; the line's own number is
             // the separate field seq, checked in the loop below.
             EXPECT_EQ(l.forSeq, 7u);
         }},
        {"a delivered outcome without a seq",
         [](AuditTrail &t) { ASSERT_TRUE(t.record(kBitsZs, Variant(Int16(8)), WriteOutcome::Delivered)); },
         [](const TrailLine &l) {
             EXPECT_EQ(l.outcome, "delivered");
             EXPECT_EQ(l.reason, "");
             // Without a seq the field is absent, not 0, so a reader can tell "none given" from a
             // number.
             EXPECT_FALSE(l.forSeq);
         }},
        {"a failed sign-in",
         [](AuditTrail &t) { ASSERT_TRUE(t.note("sign-in failed \"x\\\"y\" (wrong user or password)", "anyone")); },
         [](const TrailLine &l) {
             EXPECT_EQ(l.kind, Kind::SignInFailed);
             // For a failed sign-in the name comes out of the event text, unescaped from x\"y to
             // x"y, and not from the "anyone" given as the second argument. The text in
             // parentheses becomes the reason.
             EXPECT_EQ(l.by, "x\"y");
             EXPECT_EQ(l.reason, "wrong user or password");
         }},
        {"a session's start and end", [](AuditTrail &t) { ASSERT_TRUE(t.beginSession("1", "/p", "/r")); },
         [](const TrailLine &l) { EXPECT_EQ(l.kind, Kind::SessionStart); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir run;
        const std::string path = run.str() + "/audit.log";
        {
            // The inner scope ends the trail before its file is read back.
            AuditTrail trail(path);
            c.write(trail);
        }
        const auto lines = linesOf(path);
        ASSERT_FALSE(lines.empty());
        std::string problem;
        const auto parsed = parseTrailLine(lines.back(), &problem);
        ASSERT_TRUE(parsed) << problem << "\n" << lines.back();
        // Numbering starts at 1 and goes up by one a line, so the last line's seq equals the
        // number of lines in the file.
        EXPECT_EQ(parsed->seq, lines.size());
        // A SHA-256 digest written as hex: 32 bytes, two digits each.
        EXPECT_EQ(parsed->hash.size(), 64u);
        // A date of 10 characters, the T, 12 for the time with milliseconds and 6 for the offset,
        // as in 2027-01-04T14:05:09.123+01:00.
        EXPECT_EQ(parsed->time.size(), 29u) << parsed->time;
        c.expect(*parsed);
    }
}

TEST(TrailLine, WhatIsNoTrailLineIsNamed)
{
    // A seal of the right length, so that the lines ending in it get past the seal and are refused
    // for their fields. It is not computed from the line, so these cases say nothing about
    // checking the digest.
    const std::string hash(64, 'a');
    // The first line has no seal at all. The others break one field each: a quote that never
    // closes, a seq that is no number, a sending line with a machine but no key, and an escape
    // that is not known.
    const struct {
        std::string line;
        const char *problem;
    } cases[] = {
        {"seq 1 2027-01-04T14:05:09.123+01:00 panel closed", "seal"},
        {"seq 1 2027-01-04T14:05:09.123+01:00 write \"unterminated 8 delivered by \"x\" sha256:" + hash, "fields"},
        {"seq 1 2027-01-04T14:05:09.123+01:00 write \"v\" 8 delivered by \"x\" for seq x sha256:" + hash, "fields"},
        {"seq 1 2027-01-04T14:05:09.123+01:00 sending write \"v\" 8 machine \"M1\" by \"x\" sha256:" + hash,
         "fields"},
        {"seq 1 2027-01-04T14:05:09.123+01:00 write \"bad \\q escape\" 8 delivered by \"x\" sha256:" + hash,
         "fields"},
    };
    for (const auto &c : cases) {
        std::string problem;
        EXPECT_FALSE(parseTrailLine(c.line, &problem)) << c.line;
        // Only a part of the message is compared, so its wording may change as long as it still
        // names the seal or the fields.
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}

TEST(TrailLine, AnOldTrailsLineHasItsTimeAndNoSeq)
{
    const auto parsed = parseTrailLine("2026-12-22 08:15:07.123 write \"v\" 8 delivered by \"anyone\" sha256:" +
                                       std::string(64, '0'));
    ASSERT_TRUE(parsed);
    // A line without a leading seq is still accepted; the number is then absent rather than 0.
    EXPECT_FALSE(parsed->seq);
    // The older form has a space instead of the T and no offset, and is handed back as written, 23
    // characters long.
    EXPECT_EQ(parsed->time, "2026-12-22 08:15:07.123");
    EXPECT_EQ(parsed->kind, TrailLine::Kind::Write);
}

} // namespace
