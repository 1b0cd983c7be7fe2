// What the panel's own account can do to its trail, and `qph-audit verify --journal` finding
// each against the journal's copy of the lines, which that account cannot rewrite. The copy is
// what a journald of the test's own got where one can run (private_journald.h), else what the
// panel sent to a journal socket of the test's (fake_journal.h), exported as `journalctl -o json`.
#include "fake_journal.h"
#include "private_journald.h"
#include "runtime/audit/hash_chain.h"
#include "protocol/handshake.h"
#include "runtime/hmi_runtime.h"
#include "runtime_temp_dir.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <thread>

using namespace qph;
using namespace qph::runtime;

namespace {

const std::string kBitsZs = protocol::HandshakeName("M1", protocol::BitsZSSuffix);
const std::string kPanel = "panel-3/line-4";

using Lines = std::vector<std::string>;

std::string join(const Lines &lines)
{
    std::string text;
    for (const auto &line : lines)
        text += line + "\n";
    return text;
}

std::string textOf(const std::string &line) { return line.substr(0, line.rfind(" sha256:")); }

// Every hash computed again from `start`, as the panel's account can.
Lines resealed(const Lines &lines, std::string previous = HashChain::kStart)
{
    Lines sealed;
    for (const auto &line : lines) {
        previous = chainHash(previous, textOf(line));
        sealed.push_back(textOf(line) + " sha256:" + previous);
    }
    return sealed;
}

std::string timeOf(const std::string &line)
{
    const auto afterSeq = line.find(' ', 4) + 1;
    return line.substr(afterSeq, line.find(' ', afterSeq) - afterSeq);
}

// Where the test's journal copy goes: a journald of its own where one can run, else a socket of
// the test's, exported as journalctl would.
class TestJournal {
public:
    explicit TestJournal(const TempDir &folder) : journald_(folder.path() / "journald")
    {
        if (journald_.reason().empty())
            return;
        std::printf("the journal's copy is captured at a socket of the test's own: %s\n", journald_.reason().c_str());
        fake_ = std::make_unique<FakeJournal>(folder.str() + "/journal.socket");
    }
    std::string socket() const { return fake_ ? fake_->path() : journald_.socket(); }
    // The export of the copy once it has at least `lines` of the trail's lines (10 s at most).
    std::string exportOnce(std::size_t lines)
    {
        std::string exported;
        for (int i = 0; i < 200; ++i) {
            if (fake_)
                fake_->receive();
            exported = fake_ ? FakeJournal::exportJson(fake_->all()) : journald_.exportJson("QPH_PANEL=" + kPanel);
            if (splitLines(exported).size() >= lines)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return exported;
    }

private:
    PrivateJournald journald_;
    std::unique_ptr<FakeJournal> fake_;
};

std::unique_ptr<HmiRuntime> startPanel(const TempDir &folder, const TestJournal &journal)
{
    folder.write("texts.csv", "id,en\n");
    HmiRuntime::Options options = HmiRuntime::Options::quiet();
    options.journalSocket = journal.socket();
    return std::make_unique<HmiRuntime>(
        Project::parse("[project]\nname = \"Line 4\"\nrun_folder = \"run\"\n[audit]\npanel = \"" + kPanel +
                           "\"\n[access]\nanswer = [\"shift\"]\n[[tags]]\nname = \"" + kBitsZs + "\"\nvalue = 0\n",
                       folder.str(), "project.toml"),
        options);
}

// A panel's session: a sign-in, an answer delivered, a sign-out, an answer refused for want of
// a sign-in, the end. Its trail.
Lines runPanel(const TempDir &folder, const TestJournal &journal)
{
    {
        const auto runtime = startPanel(folder, journal);
        runtime->session().signIn({"mara", {"shift"}});
        Variant ok(Int16(8)), result;
        auto access = runtime->createVariableAccess();
        access->WriteVariable(kBitsZs, ok, result);
        runtime->session().signOut("by the operator");
        try {
            access->WriteVariable(kBitsZs, ok, result);
        } catch (...) {
            // Refused: nobody is signed in; the trail has it.
        }
    }
    return splitLines(folder.read("run/audit.log"));
}

CommandResult verify(const std::string &trail, const std::string &exported)
{
    return runCommand(std::string(QPH_AUDIT_PROGRAM) + " verify --journal='" + exported + "' --panel '" + kPanel + "' '" +
                      trail + "' 2>&1");
}

struct Tampering {
    const char *name;
    std::function<Lines(const Lines &)> change;
    // What verify must name, by seq; the trail has 7 lines (seq 1 … 7), see runPanel.
    std::vector<std::string> named;
};

TEST(JournalTampering, EveryTamperingOfTheTrailIsFoundAndNamedAgainstTheJournalsCopy)
{
    TempDir folder;
    TestJournal journal(folder);
    const Lines genuine = runPanel(folder, journal);
    ASSERT_EQ(genuine.size(), 7u) << join(genuine);
    const std::string copy = journal.exportOnce(genuine.size());
    ASSERT_EQ(splitLines(copy).size(), genuine.size()) << copy;
    ASSERT_NE(genuine[5].find("refused: "), std::string::npos) << genuine[5];
    const std::string exported = folder.write("journal.json", copy);
    const std::string trail = folder.str() + "/run/audit.log";

    const CommandResult untouched = verify(trail, exported);
    EXPECT_EQ(untouched.status, 0) << untouched.out;
    EXPECT_NE(untouched.out.find("matches the files: 7 lines, seq 1 to 7"), std::string::npos) << untouched.out;

    const std::vector<Tampering> tamperings{
        {"a line edited", [](Lines lines) { lines[3] = std::regex_replace(lines[3], std::regex(" 8 delivered"), " 32 delivered"); return lines; },
         {"seq 4 was changed", "line 4 does not fit the chain"}},
        {"a middle line deleted", [](Lines lines) { lines.erase(lines.begin() + 4); return lines; },
         {"seq 5 is missing from the file"}},
        {"the last lines deleted", [](Lines lines) { lines.resize(4); return lines; },
         {"seq 5 is missing from the file", "seq 6 is missing from the file", "seq 7 is missing from the file"}},
        {"truncated to nothing", [](const Lines &) { return Lines{}; },
         {"seq 1 is missing from the file", "seq 4 is missing from the file", "seq 7 is missing from the file"}},
        {"a forged append, its chain computed", [](const Lines &lines) {
             Lines forged = lines;
             forged.push_back("seq 8 " + timeOf(lines.back()) + " write \"" + kBitsZs + "\" 8 delivered by \"mara\"");
             return resealed(forged);
         },
         {"seq 8 is in the file only"}},
        {"the whole chain computed again, a refusal turned delivered", [](const Lines &lines) {
             Lines forged = lines;
             forged[5] = std::regex_replace(forged[5], std::regex(" refused: \"[^\"]*\""), " delivered");
             return resealed(forged);
         },
         {"seq 6 was changed"}},
        {"the start replaced by a forged continuation", [](const Lines &lines) {
             Lines forged{"seq 3 " + timeOf(lines[2]) + " continues the trail whose last line has sha256:" +
                          std::string(64, 'a')};
             forged.insert(forged.end(), lines.begin() + 3, lines.end());
             return resealed(forged, std::string(64, 'a'));
         },
         {"seq 1 is missing from the file", "seq 2 is missing from the file", "seq 3 was changed"}},
    };
    for (const auto &tampering : tamperings) {
        SCOPED_TRACE(tampering.name);
        folder.write("run/audit.log", join(tampering.change(genuine)));
        const CommandResult verdict = verify(trail, exported);
        EXPECT_EQ(verdict.status, 1) << verdict.out;
        for (const auto &named : tampering.named)
            EXPECT_NE(verdict.out.find(named), std::string::npos) << named << " not in:\n" << verdict.out;
        EXPECT_EQ(verdict.out.find("matches the files"), std::string::npos) << verdict.out;
    }
}

// A trail rotated away while the panel runs goes on in a file that begins with a continuation:
// the journal has that line too, so the new file alone matches the copy from there on, and both
// files together match it whole; without the old file's lines, a trail that starts with the
// continuation is no tampering.
TEST(JournalTampering, ARotatedTrailMatchesTheCopyFileByFileAndWhole)
{
    TempDir folder;
    TestJournal journal(folder);
    {
        const auto runtime = startPanel(folder, journal);
        runtime->session().signIn({"mara", {"shift"}});
        std::filesystem::rename(folder.path() / "run/audit.log", folder.path() / "run/audit.log.1");
        runtime->session().signOut("by the operator");
    }
    const Lines rotated = splitLines(folder.read("run/audit.log"));
    ASSERT_FALSE(rotated.empty());
    ASSERT_NE(rotated.front().find(" continues the trail whose last line has sha256:"), std::string::npos) << rotated.front();
    const std::size_t all = splitLines(folder.read("run/audit.log.1")).size() + rotated.size();
    const std::string exported = folder.write("journal.json", journal.exportOnce(all));

    const std::string current = folder.str() + "/run/audit.log";
    const CommandResult alone = verify(current, exported);
    EXPECT_EQ(alone.status, 0) << alone.out;
    EXPECT_NE(alone.out.find("the lines before " + rotated.front().substr(0, rotated.front().find(' ', 4)) +
                             " are in the files before these, not compared"),
              std::string::npos)
        << alone.out;
    const CommandResult both = verify(folder.str() + "/run/audit.log.1' '" + current, exported);
    EXPECT_EQ(both.status, 0) << both.out;
    EXPECT_NE(both.out.find("matches the files: " + std::to_string(all) + " lines, seq 1 to " + std::to_string(all)),
              std::string::npos)
        << both.out;
}

// What verify cannot compare it says, with exit status 2, never a verdict: a journal with the
// copies of two panels and no --panel, an export that is no `journalctl -o json`.
TEST(JournalTampering, VerifyRefusesAJournalItCannotCompare)
{
    TempDir folder;
    const std::string text = "seq 1 2027-01-04T14:05:01.020+01:00 panel closed";
    const std::string line = text + " sha256:" + chainHash(HashChain::kStart, text);
    const std::string trail = folder.write("audit.log", line + "\n");
    const auto entry = [&](const std::string &panel) {
        return FakeJournal::exportJson({{{"QPH_KIND", "audit"}, {"QPH_PANEL", panel}, {"QPH_LINE", line}}});
    };
    const struct {
        const char *name;
        std::string exported;
        std::string said;
    } cases[] = {
        {"two panels, none named", entry("panel-1/a") + entry("panel-2/b"),
         "the journal has the trails of 2 panels; give one with --panel: \"panel-1/a\" \"panel-2/b\""},
        {"no JSON", entry("panel-1/a") + "MESSAGE=hello\n", "line 2 is no JSON object"},
        {"no trail's line at all", "{\"MESSAGE\": \"hello\"}\n", "the journal has no line of any panel's trail"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string exported = folder.write("journal.json", c.exported);
        const CommandResult verdict =
            runCommand(std::string(QPH_AUDIT_PROGRAM) + " verify --journal='" + exported + "' '" + trail + "' 2>&1");
        EXPECT_EQ(verdict.status, 2) << verdict.out;
        EXPECT_NE(verdict.out.find(c.said), std::string::npos) << verdict.out;
    }
    // Named, the panel's own lines are compared and the other's left alone.
    const std::string exported = folder.write("journal.json", entry("panel-1/a") + entry("panel-2/b"));
    const CommandResult named = runCommand(std::string(QPH_AUDIT_PROGRAM) + " verify --journal='" + exported +
                                           "' --panel panel-2/b '" + trail + "' 2>&1");
    EXPECT_EQ(named.status, 0) << named.out;
    EXPECT_NE(named.out.find("the journal's copy of panel \"panel-2/b\" matches the files: 1 line, seq 1 to 1"), std::string::npos)
        << named.out;
}

} // namespace
