// The audit trail's hash chain: a trail written across restarts, a torn line and a rotation
// fits, and the check names the first line of a trail that was changed, cut or added to.
#include "protocol/handshake.h"
#include "runtime/audit/audit_trail.h"
#include "runtime/audit/hash_chain.h"
#include "runtime_temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <vector>

using namespace qph;
using namespace qph::runtime;

namespace {

const std::string kBitsZs = protocol::HandshakeName("M1", protocol::BitsZSSuffix);

ChainCheck check(const std::string &text, const std::optional<std::string> &previous = std::nullopt,
                 std::optional<std::uint64_t> previousSeq = std::nullopt)
{
    std::istringstream in(text);
    return checkChain(in, previous, previousSeq);
}

// A final newline adds no empty entry, so the size is the number of lines in the trail.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const auto &line : lines)
        text += line + "\n";
    return text;
}

// ASSERT_TRUE leaves only this helper when it fails; the calling test is marked as failed but runs
// on.
void answer(AuditTrail &trail, Int16 value)
{
    ASSERT_TRUE(trail.record(kBitsZs, Variant(value), WriteOutcome::Delivered));
}

TEST(AuditChain, ATrailFitsAcrossRestartsATornLineAndRotation)
{
    TempDir run;
    const std::string path = run.str() + "/audit.log";
    {
        AuditTrail first(path);
        answer(first, 8);
        answer(first, 32);
    }
    {
        AuditTrail restarted(path);
        answer(restarted, 8);
    }
    // A crash cut the next line short.
    run.write("audit.log", run.read("audit.log") + "2026-12-24 17:42:24.031 write \"Ch1.M1_T_re");
    AuditTrail trail(path);
    answer(trail, 32);
    std::filesystem::rename(path, path + ".1");
    answer(trail, 8);

    const std::string old = run.read("audit.log.1");
    ASSERT_EQ(lines(old).size(), 6u) << old;
    const ChainCheck before = check(old);
    EXPECT_EQ(before.brokenLine, 0u) << before.why << "\n" << old;
    const ChainCheck after = check(run.read("audit.log"), before.head, before.lastSeq);
    EXPECT_EQ(after.brokenLine, 0u) << after.why << "\n" << run.read("audit.log");
    EXPECT_EQ(after.lines, 2u);
    // One seq across the restarts, the torn line's repair and the rotation; the torn rest has none.
    std::vector<std::optional<std::uint64_t>> seqs;
    for (const auto &line : lines(old + run.read("audit.log")))
        seqs.push_back(seqOf(line));
    EXPECT_EQ(seqs, (std::vector<std::optional<std::uint64_t>>{1, 2, 3, std::nullopt, 4, 5, 6, 7}));
    EXPECT_EQ(check(run.read("audit.log"), before.head, *before.lastSeq + 1).brokenLine, 1u);
    // The new file alone fits too, from the hash its first line names.
    EXPECT_EQ(check(run.read("audit.log")).brokenLine, 0u);
    // ... but not after a file that ends elsewhere.
    EXPECT_EQ(check(run.read("audit.log"), HashChain::kStart).brokenLine, 1u);
}

// Panels in the field keep trails from before lines had a seq: they still fit, and the lines
// that go on from them count from seq 1.
TEST(AuditChain, ATrailOfLinesWithoutSeqGoesOnAtSeqOne)
{
    TempDir run;
    std::string old;
    std::string head = HashChain::kStart;
    for (const char *text : {"2026-12-22 08:15:07.123 write \"Ch1.M1_T_rezept<.mM1_mw_ph_bits_zs>\" 8 delivered by \"anyone\"",
                             "2026-12-22 08:15:09.500 sign-in \"mara\""}) {
        head = chainHash(head, text);
        old += std::string(text) + " sha256:" + head + "\n";
    }
    EXPECT_EQ(check(old).brokenLine, 0u);
    run.write("audit.log", old);
    {
        AuditTrail trail(run.str() + "/audit.log");
        answer(trail, 32);
        answer(trail, 8);
    }
    const std::string text = run.read("audit.log");
    const auto all = lines(text);
    ASSERT_EQ(all.size(), 4u) << text;
    EXPECT_EQ(seqOf(all[2]), 1u);
    EXPECT_EQ(seqOf(all[3]), 2u);
    const ChainCheck found = check(text);
    EXPECT_EQ(found.brokenLine, 0u) << found.why << "\n" << text;
    EXPECT_EQ(found.lastSeq, 2u);
}

TEST(AuditChain, TheCheckNamesTheFirstLineThatDoesNotFit)
{
    TempDir run;
    {
        AuditTrail trail(run.str() + "/audit.log");
        for (Int16 value : {8, 32, 8, 32, 8})
            answer(trail, value);
    }
    const std::vector<std::string> signed_ = lines(run.read("audit.log"));
    ASSERT_EQ(signed_.size(), 5u);
    const auto textOf = [&](std::size_t i) { return std::string(splitSealed(signed_[i])->text); };
    const auto hashOf = [&](std::size_t i) { return std::string(splitSealed(signed_[i])->hash); };
    // What someone who can write the file does after a change: every hash computed again.
    const auto rechain = [](std::vector<std::string> &l) {
        std::string head = HashChain::kStart;
        for (auto &line : l) {
            const std::string text(splitSealed(line)->text);
            head = chainHash(head, text);
            line = text + " sha256:" + head;
        }
    };

    const struct {
        const char *what;
        std::function<void(std::vector<std::string> &)> tamper;
        std::size_t broken;
        const char *why;
    } cases[] = {
        {"a value changed",
         [](auto &l) { l[2].replace(l[2].find("\" 8 "), 4, "\" 40 "); }, 3, "was changed"},
        {"a line removed", [](auto &l) { l.erase(l.begin() + 2); }, 3, "the line before it was removed"},
        {"the first line removed", [](auto &l) { l.erase(l.begin()); }, 1, "the line before it was removed"},
        {"an earlier line copied in", [&](auto &l) { l.insert(l.begin() + 3, signed_[1]); }, 4, "was put in between"},
        {"a line put in with a hash that fits the line before",
         [&](auto &l) {
             const std::string text = textOf(1) + " again";
             l.insert(l.begin() + 2, text + " sha256:" + chainHash(hashOf(1), text));
         },
         3, "was put in between"},
        {"the last line's hash changed",
         [](auto &l) { l[4].back() = l[4].back() == '0' ? '1' : '0'; }, 5, "was changed"},
        {"a hash cut off", [&](auto &l) { l[1] = textOf(1); }, 2, "carries no hash"},
        {"a line removed and the chain computed again",
         [&](auto &l) {
             l.erase(l.begin() + 2);
             rechain(l);
         },
         3, "skips: seq 4 where seq 3 was due"},
        {"a line copied in and the chain computed again",
         [&](auto &l) {
             l.insert(l.begin() + 3, signed_[1]);
             rechain(l);
         },
         4, "repeats or goes back: seq 2 after seq 3"},
        {"the first line removed and the chain computed again",
         [&](auto &l) {
             l.erase(l.begin());
             rechain(l);
         },
         1, "skips: seq 2 where seq 1 was due"},
        {"a line's seq taken off and the chain computed again",
         [&](auto &l) {
             l[3] = "2027-01-04T14:05:09.123+01:00 " + std::string(recordOf(textOf(3))) + " sha256:" + HashChain::kStart;
             rechain(l);
         },
         4, "carries no seq after seq 3"},
    };
    EXPECT_EQ(check(joined(signed_)).brokenLine, 0u);
    for (const auto &c : cases) {
        std::vector<std::string> tampered = signed_;
        c.tamper(tampered);
        const ChainCheck found = check(joined(tampered));
        EXPECT_EQ(found.brokenLine, c.broken) << c.what;
        EXPECT_NE(found.why.find(c.why), std::string::npos) << c.what << ": " << found.why;
    }
}

// However long the line a crash cut short, the trail opened again closes it, names it, and the
// chain goes on from the last whole line: a rest longer than one read of the file's end once
// started the chain again from zeros, and the trail never verified again.
TEST(AuditChain, ATornLineOfAnyLengthIsClosedAndTheChainGoesOn)
{
    const struct {
        const char *what;
        std::size_t bytes;
        bool looksWhole; // cut off just before its line end
    } cases[] = {
        {"a few bytes", 5, false},
        {"16 KiB", 16384, false},
        {"just over 16 KiB", 16385, false},
        {"20 KiB", 20480, false},
        {"a whole line without its line end", 0, true},
    };
    for (const auto &c : cases) {
        TempDir run;
        const std::string path = run.str() + "/audit.log";
        {
            AuditTrail first(path);
            answer(first, 8);
            answer(first, 32);
            if (c.looksWhole)
                answer(first, 8);
        }
        std::string text = run.read("audit.log");
        // The line an answer was being written as, cut after `bytes` or just before its line end.
        std::string torn = ("2026-12-24 17:42:24.031 write \"" + std::string(c.bytes, 'x')).substr(0, c.bytes);
        if (c.looksWhole) {
            torn = lines(text).back();
            text.resize(text.size() - torn.size() - 1);
        }
        run.write("audit.log", text + torn);
        {
            AuditTrail reopened(path);
            answer(reopened, 8);
        }
        const std::string after = run.read("audit.log");
        const ChainCheck found = check(after);
        EXPECT_EQ(found.brokenLine, 0u) << c.what << ": line " << found.brokenLine << " " << found.why;
        EXPECT_EQ(found.lines, 5u) << c.what;
        ASSERT_EQ(found.torn.size(), 1u) << c.what;
        EXPECT_EQ(found.torn[0].line, 3u) << c.what;
        EXPECT_EQ(found.torn[0].bytes, torn.size()) << c.what;
        EXPECT_NE(lines(after)[3].find(AppendLog::kTornMark), std::string::npos) << c.what;
    }
}

} // namespace

// A session's start and end are lines of the trail; a start after a session that left no end line
// (killed, or power lost) says so first.
TEST(AuditChain, APanelStartSaysWhenTheLastSessionEndedWithoutItsEndLine)
{
    const auto started = [](AuditTrail &trail) { return trail.beginSession("1.2.3", "/plant/project", "/plant/run"); };
    const struct {
        const char *what;
        std::function<void(AuditTrail &)> before; // the session before, on the same trail
        const char *tornRest; // what a crash left after it
        bool endMissing;
    } cases[] = {
        {"a new trail", [](AuditTrail &) {}, "", false},
        {"a session closed", [&](AuditTrail &t) { ASSERT_TRUE(started(t)); answer(t, 8); ASSERT_TRUE(t.endSession()); }, "", false},
        {"a session that ended without its end line", [&](AuditTrail &t) { ASSERT_TRUE(started(t)); answer(t, 8); }, "", true},
        {"a line torn after the end line", [&](AuditTrail &t) { ASSERT_TRUE(started(t)); ASSERT_TRUE(t.endSession()); },
         "seq 3 2027-01-04T14:05:09.123+01:00 write \"Ch1.M1_T_re", true},
    };
    for (const auto &c : cases) {
        TempDir run;
        const std::string path = run.str() + "/audit.log";
        {
            AuditTrail before(path);
            c.before(before);
        }
        run.write("audit.log", run.read("audit.log") + c.tornRest);
        AuditTrail trail(path);
        ASSERT_TRUE(started(trail)) << c.what;
        const auto all = lines(run.read("audit.log"));
        ASSERT_GE(all.size(), c.endMissing ? 2u : 1u) << c.what;
        EXPECT_EQ(recordOf(splitSealed(all.back())->text),
                  R"(panel started: version "1.2.3" project "/plant/project" run folder "/plant/run")")
            << c.what;
        const bool saysEndMissing = all.size() >= 2 && recordOf(splitSealed(all[all.size() - 2])->text) == AuditTrail::kEndMissing;
        EXPECT_EQ(saysEndMissing, c.endMissing) << c.what << "\n" << run.read("audit.log");
        EXPECT_EQ(check(run.read("audit.log")).brokenLine, 0u) << c.what;
    }
}

// Whatever a name, a reason or an operator holds, its line stays one line whose fields cannot be
// faked: quotes, backslashes and control characters are escaped inside the quotes.
TEST(AuditChain, EveryTextOfALineIsQuotedAndEscaped)
{
    const struct {
        const char *name, *reason, *by;
        const char *record; // the line after its seq and time, before its hash
    } cases[] = {
        {"Ch1.M1", "", "mara", R"(write "Ch1.M1" 8 delivered by "mara")"},
        {"Ch1.M1", "Controller \"M1\" unreachable", "anyone",
         R"(write "Ch1.M1" 8 refused: "Controller \"M1\" unreachable" by "anyone")"},
        {"a\nseq 9 2027-01-04T14:05:09.123+01:00 write", "x", "mara",
         R"(write "a\nseq 9 2027-01-04T14:05:09.123+01:00 write" 8 refused: "x" by "mara")"},
        {"Ch1.M1", "cut\r\t\x01\x7f", "m\\a\" sha256:0", R"(write "Ch1.M1" 8 refused: "cut\r\t\x01\x7F" by "m\\a\" sha256:0")"},
    };
    for (const auto &c : cases) {
        TempDir run;
        {
            AuditTrail trail(run.str() + "/audit.log");
            ASSERT_TRUE(trail.record(c.name, Variant(Int16(8)), *c.reason ? WriteOutcome::Refused : WriteOutcome::Delivered,
                                     c.reason, c.by));
        }
        const auto all = lines(run.read("audit.log"));
        ASSERT_EQ(all.size(), 1u) << c.record;
        const auto sealed = splitSealed(all[0]);
        ASSERT_TRUE(sealed) << all[0];
        EXPECT_EQ(recordOf(sealed->text), c.record);
        EXPECT_EQ(seqOf(all[0]), 1u);
        EXPECT_EQ(check(run.read("audit.log")).brokenLine, 0u) << all[0];
    }
}
