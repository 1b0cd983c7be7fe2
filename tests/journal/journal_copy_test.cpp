// The trail's copy in the journal is never dropped in silence: a journal that cannot take a line
// (its socket missing, left behind by a stopped journald, full) makes the copy report, keep the
// line and send it again in order once the journal takes lines again; the bar's condition stands
// until then. Past its bound the copy says which lines the journal will never have.
#include "fake_journal.h"
#include "runtime/audit/journal_copy.h"
#include "protocol/handshake.h"
#include "runtime/hmi_runtime.h"
#include "runtime_temp_dir.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

using namespace qph;
using namespace qph::runtime;

namespace {

constexpr std::chrono::milliseconds kRetry{20};

std::string trailLine(int seq)
{
    return "seq " + std::to_string(seq) + " 2027-01-04T14:05:09.123+01:00 sign-in \"mara\" sha256:" +
           std::string(64, "0123456789abcdef"[seq % 16]);
}

struct Reports {
    std::mutex mutex;
    std::vector<std::string> lines;
    JournalCopy::Report sink()
    {
        return [this](const std::string &line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
    bool has(const std::string &part)
    {
        std::lock_guard lock(mutex);
        for (const auto &line : lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// Waits up to 10 s for `done`, receiving what the journal gets meanwhile.
bool awaitWhileReceiving(FakeJournal &journal, const std::function<bool()> &done)
{
    for (int i = 0; i < 1000; ++i) {
        journal.receive();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::vector<std::string> linesOf(const std::vector<JournalEntry> &entries)
{
    std::vector<std::string> lines;
    for (const auto &entry : entries)
        if (entry.at("QPH_KIND") == "audit")
            lines.push_back(entry.at("QPH_LINE"));
    return lines;
}

std::optional<StandingConditions::Condition> journalCondition(const StandingConditions &conditions)
{
    for (const auto &condition : conditions.current())
        if (condition.key == JournalCopy::kConditionKey)
            return condition;
    return std::nullopt;
}

struct Failure {
    const char *name;
    // Makes the journal fail; returns how many lines to send so that it does.
    std::function<int(FakeJournal &)> fail;
    std::function<void(FakeJournal &)> mend;
};

TEST(JournalCopy, ALineTheJournalCannotTakeIsReportedKeptAndSentAgainInOrder)
{
    const std::vector<Failure> failures{
        {"no journal socket at all (ENOENT)", [](FakeJournal &journal) { journal.close(), ::unlink(journal.path().c_str()); return 5; },
         [](FakeJournal &journal) { journal.bind(); }},
        {"journald stopped, its socket left (ECONNREFUSED)", [](FakeJournal &journal) { journal.close(); return 5; },
         [](FakeJournal &journal) { journal.bind(); }},
        // A datagram socket nobody reads takes net.unix.max_dgram_qlen datagrams, then EAGAIN.
        {"a full socket (EAGAIN)", [](FakeJournal &) { return 3000; }, [](FakeJournal &) {}},
    };
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.name);
        TempDir folder;
        FakeJournal journal(folder.str() + "/socket");
        Reports reports;
        auto conditions = std::make_shared<StandingConditions>();
        auto copy = std::make_unique<JournalCopy>(std::make_shared<const SystemLog>("Line 4", "panel-3/line-4", "",
                                                                                    journal.path()),
                                                  reports.sink(), conditions, JournalCopy::Limits{8u << 20, kRetry});
        copy->send(trailLine(1));
        ASSERT_EQ(journal.receive().size(), 1u);

        const int count = failure.fail(journal);
        std::vector<std::string> sent{trailLine(1)};
        for (int seq = 2; seq < 2 + count; ++seq) {
            sent.push_back(trailLine(seq));
            copy->send(sent.back()); // returns at once however the journal stands
        }
        ASSERT_GT(copy->counts().failed, 0u);
        ASSERT_TRUE(awaitWhileReceiving(journal, [&] { return reports.has("does not take the audit trail's lines"); }));
        const auto standing = journalCondition(*conditions);
        ASSERT_TRUE(standing);
        EXPECT_EQ(standing->textId, "@Panel.JournalFailing");
        ASSERT_EQ(standing->arguments.size(), 1u);
        EXPECT_GT(std::stoul(standing->arguments[0]), 0u);

        failure.mend(journal);
        ASSERT_TRUE(awaitWhileReceiving(journal, [&] { return journal.all().size() == sent.size() && !journalCondition(*conditions); }))
            << journal.all().size() << " of " << sent.size();
        EXPECT_EQ(linesOf(journal.all()), sent);
        EXPECT_TRUE(reports.has("takes the audit trail's lines again"));
        const auto counts = copy->counts();
        EXPECT_EQ(counts.sent, sent.size());
        EXPECT_EQ(counts.sentLate, counts.failed);
        EXPECT_EQ(counts.waiting, 0u);
        EXPECT_EQ(counts.notKept, 0u);
    }
}

TEST(JournalCopy, PastItsBoundTheCopyNamesTheLinesTheJournalWillNeverHave)
{
    TempDir folder;
    FakeJournal journal(folder.str() + "/socket", false);
    Reports reports;
    auto conditions = std::make_shared<StandingConditions>();
    JournalCopy copy(std::make_shared<const SystemLog>("Line 4", "panel-3/line-4", "", journal.path()), reports.sink(),
                     conditions, JournalCopy::Limits{3 * trailLine(1).size(), kRetry});
    for (int seq = 1; seq <= 10; ++seq)
        copy.send(trailLine(seq));
    EXPECT_EQ(copy.counts().waiting, 3u);
    EXPECT_EQ(copy.counts().notKept, 7u);
    ASSERT_TRUE(awaitWhileReceiving(journal, [&] { return reports.has("the lines from seq 4 on are not kept"); }));

    journal.bind();
    ASSERT_TRUE(awaitWhileReceiving(journal, [&] { return reports.has("takes the audit trail's lines again"); }));
    EXPECT_EQ(linesOf(journal.all()), (std::vector<std::string>{trailLine(1), trailLine(2), trailLine(3)}));
    EXPECT_TRUE(reports.has("7 lines never reached it: seq 4 to 10"));
    // The journal will never have them: the bar says so for as long as the panel runs.
    const auto standing = journalCondition(*conditions);
    ASSERT_TRUE(standing);
    EXPECT_EQ(standing->textId, "@Panel.JournalIncomplete");
    EXPECT_EQ(standing->arguments, (std::vector<std::string>{"7", "seq 4 to 10"}));
}

// However long a line, the journal gets it whole: one too big for a datagram goes as a sealed
// memfd, the way journald takes big entries, and the lines stay in order.
TEST(JournalCopy, ALineTooBigForADatagramReachesTheJournalWhole)
{
    TempDir folder;
    FakeJournal journal(folder.str() + "/socket");
    JournalCopy copy(std::make_shared<const SystemLog>("Line 4", "panel-3/line-4", "", journal.path()), {},
                     std::make_shared<StandingConditions>(), JournalCopy::Limits{8u << 20, kRetry});
    const std::string big = "seq 2 2027-01-04T14:05:09.123+01:00 sign-in failed \"" + std::string(1 << 20, 'm') +
                            "\" (wrong user or password) sha256:" + std::string(64, 'e');
    const std::vector<std::string> sent{trailLine(1), big, trailLine(3)};
    for (const auto &line : sent)
        copy.send(line);
    ASSERT_TRUE(awaitWhileReceiving(journal, [&] { return journal.all().size() == sent.size(); }));
    EXPECT_EQ(linesOf(journal.all()), sent);
    EXPECT_EQ(journal.passedAsFile(), 1);
    EXPECT_EQ(copy.counts().failed, 0u);
}

TEST(JournalCopy, LinesStillWaitingWhenThePanelEndsAreReported)
{
    TempDir folder;
    Reports reports;
    {
        JournalCopy copy(std::make_shared<const SystemLog>("Line 4", "panel-3/line-4", "", folder.str() + "/none"),
                         reports.sink(), std::make_shared<StandingConditions>(), JournalCopy::Limits{8u << 20, kRetry});
        copy.send(trailLine(1));
        copy.send(trailLine(2));
    }
    EXPECT_TRUE(reports.has("The system journal never got 2 lines of the audit trail before the panel ended (No such file "
                            "or directory): seq 1 to 2"));
}

// The panel's own runtime: its lines reach the journal whole, with their fields; a journal that
// is not there at the start is reported in reports.log and stands on the bar, and once it comes
// every line arrives in the trail's order.
TEST(JournalCopy, ThePanelsLinesReachTheJournalWithTheirFieldsOnceItComes)
{
    TempDir folder;
    folder.write("texts.csv", "id,en\n");
    FakeJournal journal(folder.str() + "/socket", false);
    HmiRuntime::Options options = HmiRuntime::Options::quiet();
    options.journalSocket = journal.path();
    const std::string kBitsZs = protocol::HandshakeName("M1", protocol::BitsZSSuffix);
    auto runtime = std::make_unique<HmiRuntime>(
        Project::parse("[project]\nname = \"Line 4\"\nrun_folder = \"run\"\n[audit]\npanel = \"panel-3/line-4\"\n"
                       "[access]\nanswer = [\"shift\"]\n[[tags]]\nname = \"" + kBitsZs + "\"\nvalue = 0\n",
                       folder.str(), "project.toml"),
        options);
    runtime->session().signIn({"mara", {"shift"}});
    Variant ok(Int16(8)), result;
    runtime->createVariableAccess()->WriteVariable(kBitsZs, ok, result);
    ASSERT_TRUE(awaitWhileReceiving(journal, [&] { return journalCondition(runtime->conditions()).has_value(); }));
    EXPECT_NE(folder.read("run/reports.log").find("The system journal does not take the audit trail's lines (No such file or "
                                                  "directory): the panel keeps them from seq 1 on"),
              std::string::npos)
        << folder.read("run/reports.log");

    journal.bind();
    ASSERT_TRUE(awaitWhileReceiving(journal, [&] { return !journalCondition(runtime->conditions()); }));
    runtime.reset();
    journal.receive();
    const auto trail = splitLines(folder.read("run/audit.log"));
    EXPECT_EQ(linesOf(journal.all()), trail);
    std::vector<JournalEntry> audit;
    for (const auto &entry : journal.all())
        if (entry.at("QPH_KIND") == "audit")
            audit.push_back(entry);
    ASSERT_GE(audit.size(), 4u);
    const JournalEntry &sending = audit[2];
    EXPECT_EQ(sending.at("QPH_KIND"), "audit");
    EXPECT_EQ(sending.at("QPH_PANEL"), "panel-3/line-4");
    EXPECT_EQ(sending.at("QPH_SEQ"), "3");
    EXPECT_EQ(sending.at("QPH_HASH"), trail[2].substr(trail[2].size() - 64));
    EXPECT_EQ(sending.at("QPH_OPERATOR"), "mara");
    EXPECT_EQ(sending.at("QPH_MACHINE"), "M1");
    EXPECT_EQ(sending.at("QPH_VARIABLE"), kBitsZs);
    EXPECT_EQ(sending.at("QPH_VALUE"), "8");
    EXPECT_EQ(sending.at("QPH_KEY"), "OK");
    EXPECT_EQ(sending.at("MESSAGE").rfind("panel-3/line-4: seq 3 sending write", 0), 0u) << sending.at("MESSAGE");
    EXPECT_EQ(audit[3].at("QPH_OUTCOME"), "delivered");
    EXPECT_NE(folder.read("run/reports.log").find("The system journal takes the audit trail's lines again"), std::string::npos);
}

} // namespace
