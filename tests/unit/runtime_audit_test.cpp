// The auditing access over any store: a write the audit trail cannot take never reaches the
// store, and an outcome the trail cannot record after all is reported, never lost.
#include "automation/runtime_error.h"
#include "protocol/handshake.h"
#include "runtime/audit/audit_trail.h"
#include "runtime/audit/hash_chain.h"
#include "runtime_temp_dir.h"
#include "support/held_trail.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <csignal>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qph;
using namespace qph::runtime;

namespace {

const std::string kBitsZs = protocol::HandshakeName("M1", protocol::BitsZSSuffix);

// A store that counts the writes reaching it; `during` runs inside each, and a `failure` is
// raised as a channel would raise it.
class CountingStore : public VariableAccess {
public:
    Variant ReadVariable(const std::string &) override { return Variant(Int16(0)); }
    void WriteVariable(const std::string &, Variant &, Variant &) override
    {
        ++writes;
        if (during)
            during();
        if (failure)
            raise(err::Unspecified, *failure, "ModbusChannel");
    }
    int writes = 0;
    std::function<void()> during;
    std::optional<std::string> failure;
};

struct Audited {
    explicit Audited(const std::string &trail)
        : store(std::make_shared<CountingStore>()), audit(std::make_shared<AuditTrail>(trail)),
          access(
              store, audit,
              [this](const std::string &, const Variant &, WriteOutcome outcome) {
                  observed.push_back(outcomeName(outcome));
              },
              [this](const std::string &line) { fallback.push_back(line); })
    {
    }
    // The error the write raised, or number 0.
    ErrorInfo write(const std::string &name, Variant value)
    {
        Variant result;
        try {
            access.WriteVariable(name, value, result);
        } catch (const AutomationError &e) {
            return e.info();
        }
        return {};
    }
    std::shared_ptr<CountingStore> store;
    std::shared_ptr<AuditTrail> audit;
    std::vector<std::string> observed, fallback;
    AuditedVariableAccess access;
};

TEST(RuntimeAudit, AWriteTheTrailCannotTakeNeverReachesTheStore)
{
    const struct {
        const char *what;
        std::function<std::string(const TempDir &)> trail; // makes the obstacle, gives the trail's path
    } cases[] = {
        {"a folder in its place",
         [](const TempDir &run) {
             std::filesystem::create_directories(run.path() / "audit.log");
             return run.str() + "/audit.log";
         }},
        {"its folder is a file", [](const TempDir &run) { return run.write("run", "") + "/audit.log"; }},
        // Opening it for writing would wait for a reader for ever.
        {"a FIFO nobody reads",
         [](const TempDir &run) {
             const std::string path = run.str() + "/audit.log";
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             return path;
         }},
    };
    for (const auto &c : cases) {
        TempDir run;
        const std::string trail = c.trail(run);
        Audited audited(trail);
        const ErrorInfo error = audited.write(kBitsZs, Variant(Int16(8)));
        EXPECT_EQ(error.number, err::PathFileAccess) << c.what;
        EXPECT_EQ(error.description, "The audit trail " + trail + " cannot be written; the write was refused") << c.what;
        EXPECT_EQ(error.source, "VariableAccess") << c.what;
        EXPECT_EQ(audited.store->writes, 0) << c.what;
        EXPECT_EQ(audited.observed, std::vector<std::string>{"refused"}) << c.what;
    }
}

TEST(RuntimeAudit, AnOutcomeTheTrailCannotRecordAfterAllIsReportedAndStands)
{
    const struct {
        std::optional<std::string> failure;
        std::string unrecorded;
    } cases[] = {
        {std::nullopt, "not recorded: write \"" + kBitsZs + "\" 8 delivered by \"anyone\" for seq 1"},
        {"Controller 127.0.0.1:1502: value older than 2000 ms",
         "not recorded: write \"" + kBitsZs + "\" 8 refused: \"Controller 127.0.0.1:1502: value older than 2000 ms\" by \"anyone\" for seq 1"},
    };
    for (const auto &c : cases) {
        TempDir run;
        const std::string trail = run.str() + "/audit.log";
        Audited audited(trail);
        audited.store->failure = c.failure;
        // The disk changes while the write is under way.
        audited.store->during = [&] {
            std::filesystem::remove(trail);
            std::filesystem::create_directory(trail);
        };
        const ErrorInfo error = audited.write(kBitsZs, Variant(Int16(8)));
        EXPECT_EQ(audited.store->writes, 1);
        EXPECT_EQ(error.number, c.failure ? err::Unspecified : 0) << c.unrecorded;
        EXPECT_EQ(error.description, c.failure.value_or("")) << c.unrecorded;
        ASSERT_EQ(audited.fallback.size(), 1u) << c.unrecorded;
        EXPECT_EQ(audited.fallback[0], "The audit trail " + trail + " cannot be written; " + c.unrecorded);
        EXPECT_EQ(audited.observed, std::vector<std::string>{c.failure ? "refused" : "delivered"});
    }
}

// A trail kept by another process makes each sending line a round trip: a store that writes at
// once gets its writes on a thread of their own, so the press returns while the trail still holds
// the line, and the store has the write only after the line; one the trail refuses never reaches
// it and is reported late.
TEST(RuntimeAudit, WithATrailKeptElsewhereTheLineAndTheWriteAreOffThePressingThread)
{
    const std::string cannot = "late: The audit trail held cannot be written; the write was refused";
    const struct {
        bool refuses;
        std::vector<std::string> lines; // the trail's, the store's and the late report, in turn
    } cases[] = {
        {false, {"sending 8", "store", "write 8 delivered for seq 1"}},
        {true, {"sending refused", "write 8 refused", cannot}},
    };
    for (const auto &c : cases) {
        auto trail = std::make_shared<test::HeldTrail>();
        trail->byPanel = false;
        trail->refuses = trail->released = c.refuses;
        auto store = std::make_shared<CountingStore>();
        store->during = [&] {
            std::lock_guard lock(trail->mutex);
            trail->lines.push_back("store");
        };
        AuditedVariableAccess access(store, trail, {}, {}, nullptr, {},
                                     [&](const std::string &, const Variant &, WriteOutcome, const std::string &why) {
                                         std::lock_guard lock(trail->mutex);
                                         trail->lines.push_back("late: " + why);
                                         trail->changed.notify_all();
                                     });
        Variant value(Int16(8)), result;
        EXPECT_NO_THROW(access.WriteVariable(kBitsZs, value, result)); // a held press would stay here for 5 s
        ASSERT_TRUE(trail->awaits([&] { return trail->entered; })) << c.refuses;
        {
            std::lock_guard lock(trail->mutex);
            EXPECT_EQ(trail->released, c.refuses) << "the press waited for the trail";
            EXPECT_NE(trail->sendingThread, std::this_thread::get_id()) << "the line was written on the pressing thread";
        }
        trail->release();
        ASSERT_TRUE(trail->awaits([&] { return trail->lines.size() == c.lines.size(); })) << c.refuses;
        std::lock_guard lock(trail->mutex);
        EXPECT_EQ(trail->lines, c.lines);
    }
}

} // namespace

// The answer's `sending` line is on the disk before the store has the write: a panel killed
// (SIGKILL) while the write is under way, after the machine may have taken it, leaves that line
// without an outcome, and its next start records the answer as unconfirmed.
TEST(RuntimeAudit, AnAnswerSentByAPanelKilledBeforeItsOutcomeIsUnconfirmedAtTheNextStart)
{
    TempDir run;
    const std::string trail = run.str() + "/audit.log";
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        Audited audited(trail);
        audited.audit->beginSession("1.2.3", "/plant/project", "/plant/run");
        audited.store->during = [] { ::kill(::getpid(), SIGKILL); }; // the machine has it, the panel dies
        audited.write(kBitsZs, Variant(Int16(8)));
        ::_exit(0); // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    const auto records = [&] {
        std::vector<std::string> found;
        std::istringstream in(run.read("audit.log"));
        for (std::string line; std::getline(in, line);)
            found.emplace_back(recordOf(splitSealed(line)->text));
        return found;
    };
    ASSERT_EQ(records().size(), 2u) << run.read("audit.log");
    EXPECT_EQ(records()[1], "sending write \"" + kBitsZs + "\" 8 machine \"M1\" key \"OK\" by \"anyone\"");

    std::vector<std::uint64_t> unconfirmed;
    {
        // As the runtime opens it: beneath the run folder it holds open; the start after that
        // opens it by its path.
        int error = 0;
        AuditTrail restarted(safe_open::Folder::open(run.str(), error), "audit.log");
        ASSERT_TRUE(restarted.beginSession("1.2.3", "/plant/project", "/plant/run", &unconfirmed));
        ASSERT_TRUE(restarted.endSession());
    }
    EXPECT_EQ(unconfirmed, std::vector<std::uint64_t>{2});
    const auto after = records();
    ASSERT_EQ(after.size(), 6u) << run.read("audit.log");
    EXPECT_EQ(after[2], "unconfirmed: the panel ended before the outcome for seq 2");
    EXPECT_EQ(after[3], AuditTrail::kEndMissing);
    std::istringstream in(run.read("audit.log"));
    EXPECT_EQ(checkChain(in).brokenLine, 0u);

    // Settled once: the start after that finds nothing open.
    unconfirmed.clear();
    AuditTrail again(trail);
    ASSERT_TRUE(again.beginSession("1.2.3", "/plant/project", "/plant/run", &unconfirmed));
    EXPECT_TRUE(unconfirmed.empty());
}

// An answer whose outcome is known names its `sending` line; one refused before it is sent has none.
TEST(RuntimeAudit, AnOutcomeNamesTheSeqOfItsSendingLine)
{
    TempDir run;
    const std::string trail = run.str() + "/audit.log";
    Audited audited(trail);
    audited.write(kBitsZs, Variant(Int16(8)));
    audited.store->failure = "Controller 127.0.0.1:1502 unreachable";
    audited.write(kBitsZs, Variant(Int16(32)));
    std::vector<std::string> found;
    std::istringstream in(run.read("audit.log"));
    for (std::string line; std::getline(in, line);)
        found.emplace_back(recordOf(splitSealed(line)->text));
    EXPECT_EQ(found, (std::vector<std::string>{
                         "sending write \"" + kBitsZs + "\" 8 machine \"M1\" key \"OK\" by \"anyone\"",
                         "write \"" + kBitsZs + "\" 8 delivered by \"anyone\" for seq 1",
                         "sending write \"" + kBitsZs + "\" 32 machine \"M1\" key \"Repeat\" by \"anyone\"",
                         "write \"" + kBitsZs + "\" 32 refused: \"Controller 127.0.0.1:1502 unreachable\" by \"anyone\" for seq 3",
                     }));
}

// The sending line of a machine's answer word says which machine and which key the bits mean.
TEST(RuntimeAudit, ASendingLineNamesTheMachineAndTheKeyOfAnAnswer)
{
    const struct {
        std::string name;
        Int16 value;
        std::string meaning; // between the value and " by"
    } cases[] = {
        {kBitsZs, 8, R"( machine "M1" key "OK")"},
        {kBitsZs, 32, R"( machine "M1" key "Repeat")"},
        {kBitsZs, 40, R"( machine "M1" key "none")"},
        {protocol::HandshakeName("M2", protocol::BitsZSSuffix), 8, R"( machine "M2" key "OK")"},
        {protocol::HandshakeName("M1", protocol::BitsVSSuffix), 8, ""}, // the machine's word, no answer
        {"parameter<.aufloesung>", 8, ""},
    };
    for (const auto &c : cases) {
        TempDir run;
        AuditTrail trail(run.str() + "/audit.log");
        ASSERT_TRUE(trail.sending(c.name, Variant(c.value), "mara")) << c.name;
        const std::string line = run.read("audit.log");
        EXPECT_EQ(recordOf(splitSealed(line.substr(0, line.size() - 1))->text),
                  "sending write \"" + c.name + "\" " + std::to_string(c.value) + c.meaning + " by \"mara\"");
    }
}
