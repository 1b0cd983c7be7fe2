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
#include <sstream>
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

// A panel's session: a sign-in, an answer delivered, a sign-out, an answer refused for want of
// a sign-in, the end. Its trail and the journal export of the copy the journal got.
struct Session {
    Lines trail;
    std::string exported;
};

Session runPanel(const TempDir &folder, const std::string &journalSocket, const std::function<std::string()> &exportNow,
                 std::size_t &entries)
{
    folder.write("texts.csv", "id,en\n");
    HmiRuntime::Options options = HmiRuntime::Options::quiet();
    options.journalSocket = journalSocket;
    {
        HmiRuntime runtime(Project::parse("[project]\nname = \"Line 4\"\nrun_folder = \"run\"\n[audit]\npanel = \"" + kPanel +
                                              "\"\n[access]\nanswer = [\"shift\"]\n[[tags]]\nname = \"" + kBitsZs +
                                              "\"\nvalue = 0\n",
                                          folder.str(), "project.toml"),
                           options);
        runtime.session().signIn({"mara", {"shift"}});
        Variant ok(Int16(8)), result;
        auto access = runtime.createVariableAccess();
        access->WriteVariable(kBitsZs, ok, result);
        runtime.session().signOut("by the operator");
        try {
            access->WriteVariable(kBitsZs, ok, result);
        } catch (...) {
            // Refused: nobody is signed in; the trail has it.
        }
    }
    Session session{splitLines(folder.read("run/audit.log")), {}};
    for (int i = 0; i < 200; ++i) {
        session.exported = exportNow();
        entries = splitLines(session.exported).size();
        if (entries >= session.trail.size())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return session;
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
    PrivateJournald journald(folder.path() / "journald");
    std::unique_ptr<FakeJournal> fake;
    std::string socket;
    std::function<std::string()> exportNow;
    if (journald.reason().empty()) {
        socket = journald.socket();
        exportNow = [&] { return journald.exportJson("QPH_PANEL=" + kPanel); };
    } else {
        std::printf("the journal's copy is captured at a socket of the test's own: %s\n", journald.reason().c_str());
        fake = std::make_unique<FakeJournal>(folder.str() + "/journal.socket");
        socket = fake->path();
        exportNow = [&] {
            fake->receive();
            return FakeJournal::exportJson(fake->all());
        };
    }
    std::size_t entries = 0;
    const Session session = runPanel(folder, socket, exportNow, entries);
    const Lines &genuine = session.trail;
    ASSERT_EQ(genuine.size(), 7u) << join(genuine);
    ASSERT_EQ(entries, genuine.size()) << session.exported;
    ASSERT_NE(genuine[5].find("refused: "), std::string::npos) << genuine[5];
    const std::string exported = folder.write("journal.json", session.exported);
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

} // namespace
