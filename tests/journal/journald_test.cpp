// The panel's lines in a real journal: a systemd-journald of the test's own gets each line with
// its fields, selectable as an auditor selects them; stopped mid-way, the panel reports, keeps
// the lines and sends them once journald is back, and `qph-audit verify` reading the journal
// itself finds the copy whole.
#include "private_journald.h"
#include "protocol/handshake.h"
#include "runtime/hmi_runtime.h"
#include "runtime_temp_dir.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

using namespace qph;
using namespace qph::runtime;

namespace {

const std::string kBitsZs = protocol::HandshakeName("M1", protocol::BitsZSSuffix);
// The name goes into the project's [audit] table, comes back as each entry's QPH_PANEL and is
// looked for in the verdict of `qph-audit verify`, so all three must use this one constant.
const std::string kPanel = "panel-7/line-9";

// `match` is one journalctl FIELD=value term. Nothing matching gives an empty vector, which the
// waiting callers take as "not yet"; a line that is no JSON makes parse throw and fails the test.
std::vector<nlohmann::json> entries(const PrivateJournald &journald, const std::string &match)
{
    std::vector<nlohmann::json> parsed;
    for (const auto &line : splitLines(journald.exportJson(match)))
        parsed.push_back(nlohmann::json::parse(line));
    return parsed;
}

// Waits up to 10 s for `done`.
bool await(const std::function<bool()> &done)
{
    // 200 rounds of 50 ms make the 10 s; the time `done` itself takes, here mostly a journalctl
    // run, comes on top.
    for (int i = 0; i < 200; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// True while the panel currently shows the condition that its journal does not take lines. The
// test waits for it to come after the stop and to go after the restart.
bool standing(HmiRuntime &runtime)
{
    for (const auto &condition : runtime.conditions().current())
        if (condition.textId == "@Panel.JournalFailing")
            return true;
    return false;
}

TEST(Journald, ThePanelsLinesArriveWithTheirFieldsAndAreResentAfterJournaldWasStopped)
{
    TempDir folder;
    // Declared after `folder`, so it is destroyed first: journald has ended before the folder with
    // its socket and journal files goes.
    PrivateJournald journald(folder.path() / "journald");
    if (!journald.reason().empty())
        GTEST_SKIP() << journald.reason();
    folder.write("texts.csv", "id,en\n");
    HmiRuntime::Options options = HmiRuntime::Options::quiet();
    // The runtime gets its options when it is constructed, so the private socket must be entered
    // before that.
    options.journalSocket = journald.socket();
    auto runtime = std::make_unique<HmiRuntime>(
        Project::parse("[project]\nname = \"Line 9\"\nrun_folder = \"run\"\n[audit]\npanel = \"" + kPanel +
                           "\"\n[access]\nanswer = [\"shift\"]\n[[tags]]\nname = \"" + kBitsZs + "\"\nvalue = 0\n",
                       folder.str(), "project.toml"),
        options);
    // "shift" is the group that the project's [access] table allows to answer; without this
    // sign-in the write below would be refused.
    runtime->session().signIn({"mara", {"shift"}});
    auto access = runtime->createVariableAccess();
    Variant ok(Int16(8)), result;
    access->WriteVariable(kBitsZs, ok, result);

    // Selected as an auditor would: the operator's delivered answers on this panel.
    std::vector<nlohmann::json> delivered;
    // The entry may reach the journal a little after the write returns, hence the wait. The last
    // query's result stays in `delivered` for the checks below.
    ASSERT_TRUE(await([&] {
        delivered = entries(journald, "QPH_OUTCOME=delivered");
        return delivered.size() == 1;
    }));
    const auto trail = splitLines(folder.read("run/audit.log"));
    // Four lines so far: one from before the sign-in, then the sign-in, the sending and the
    // delivery. The delivered answer is therefore trail[3] with seq 4.
    ASSERT_EQ(trail.size(), 4u);
    const nlohmann::json &entry = delivered.front();
    EXPECT_EQ(entry["QPH_LINE"], trail[3]);
    EXPECT_EQ(entry["QPH_SEQ"], "4");
    // A trail line ends in its SHA-256 hash, 64 hexadecimal digits, so the last 64 characters are
    // the hash alone.
    EXPECT_EQ(entry["QPH_HASH"], trail[3].substr(trail[3].size() - 64));
    EXPECT_EQ(entry["QPH_PANEL"], kPanel);
    EXPECT_EQ(entry["QPH_OPERATOR"], "mara");
    EXPECT_EQ(entry["QPH_MACHINE"], "M1");
    EXPECT_EQ(entry["QPH_VARIABLE"], kBitsZs);
    EXPECT_EQ(entry["QPH_VALUE"], "8");
    EXPECT_EQ(entry["QPH_KEY"], "OK");
    EXPECT_EQ(entry["QPH_KIND"], "audit");
    // journald adds the fields with a leading underscore itself, from the sender's credentials.
    // The panel runs inside this test, so the process is the test's own.
    EXPECT_EQ(entry["_PID"], std::to_string(::getpid()));
    EXPECT_EQ(entries(journald, "QPH_OPERATOR=mara").size(), 3u); // sign-in, sending, delivered

    // The socket file stays behind without a receiver, which is why the report below says
    // "Connection refused" and not that the file is absent.
    journald.stop();
    // This answer adds two lines, sending and delivered, and the sign-out a third: seq 5 to 7, the
    // "from seq 5 on" and the "3 lines sent late" of the two reports.
    access->WriteVariable(kBitsZs, ok, result);
    runtime->session().signOut("by the operator");
    ASSERT_TRUE(await([&] { return standing(*runtime); }));
    EXPECT_NE(folder.read("run/reports.log").find("The system journal does not take the audit trail's lines (Connection "
                                                  "refused): the panel keeps them from seq 5 on"),
              std::string::npos)
        << folder.read("run/reports.log");

    // The restarted journald gets the same folders, so its journal still holds the four entries
    // from before the stop and the copy can be compared whole.
    ASSERT_TRUE(journald.start());
    ASSERT_TRUE(await([&] { return !standing(*runtime); }));
    EXPECT_NE(folder.read("run/reports.log").find("The system journal takes the audit trail's lines again: 3 lines sent late"),
              std::string::npos)
        << folder.read("run/reports.log");
    // The access came from the runtime and is given up before it. Ending the runtime adds the
    // trail's last line, so the file is read in full only afterwards.
    access.reset();
    runtime.reset();

    const auto whole = splitLines(folder.read("run/audit.log"));
    std::vector<std::string> copied;
    // Each round asks for all entries again, so the list is cleared first. With >= a line sent
    // twice also ends the wait, and the comparison below then shows it, as it does a wrong order.
    ASSERT_TRUE(await([&] {
        copied.clear();
        for (const auto &got : entries(journald, "QPH_KIND=audit"))
            copied.push_back(got["QPH_LINE"]);
        return copied.size() >= whole.size();
    }));
    EXPECT_EQ(copied, whole);

    // No --panel is needed, as this journal holds one panel's trail. The 2>&1 brings error
    // messages into `out`, where a failed check prints them.
    const std::string command = std::string(QPH_AUDIT_PROGRAM) + " verify --journal-directory='" +
                                journald.journalFolder() + "' '" + folder.str() + "/run/audit.log' 2>&1";
    const auto [status, out] = runCommand(command);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("the journal's copy of panel \"" + kPanel + "\" matches the files: " + std::to_string(whole.size()) +
                       " lines"),
              std::string::npos)
        << out;
}

} // namespace
