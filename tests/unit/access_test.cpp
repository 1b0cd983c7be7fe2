// Rights per action as a project names them, and the operator at the panel: who may answer,
// why not, and when an idle panel signs its operator out.
#include "access/idle_sign_out.h"
#include "access/session.h"
#include "access/sign_in_gate.h"
#include "runtime/audit/hash_chain.h"
#include "runtime/hmi_runtime.h"
#include "runtime/project/project.h"
#include "runtime_temp_dir.h"

#include "automation/runtime_error.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

using namespace qph;
using namespace qph::access;
using namespace qph::runtime;

namespace {

// Follows an operator's rights from the project's access table to the audit trail. Rights answers
// an action with nullopt when it is allowed, or else with the text of the refusal; Session puts
// the same question for whoever is signed in, and IdleSignOut ends that sign-in once its time is
// up. SignInGate is tested alone, as it decides when a sign-in may be checked at all. The idle and
// gate tests pass their times in, so nothing here sleeps.
Rights rightsOf(const std::string &table)
{
    return Project::parse("[texts]\n" + table, "/tmp", "project.toml").access.rights;
}

// An empty list doesn't shut everybody out: like a missing key for answers, it lets in any
// operator who is signed in, whatever their groups. Only "anyone" lifts the need to sign in.
TEST(AccessRights, TheProjectNamesWhoMayAnswerAndAnswersNeedASignInByDefault)
{
    const Operator shift{"mara", {"mara", "shift"}};
    const Operator visitor{"tom", {"tom", "guests"}};
    const struct {
        const char *table;
        std::optional<std::string> nobody, forShift, forVisitor; // the refusal of an answer
    } cases[] = {
        {"", "sign in to answer", std::nullopt, std::nullopt},
        {"[access]\nanswer = [\"anyone\"]\n", std::nullopt, std::nullopt, std::nullopt},
        {"[access]\nanswer = []\n", "sign in to answer", std::nullopt, std::nullopt},
        {"[access]\nanswer = [\"shift\", \"leads\"]\n", "sign in to answer", std::nullopt,
         "tom may not answer: in none of the groups that may"},
    };
    for (const auto &c : cases) {
        const Rights rights = rightsOf(c.table);
        // A null operator means nobody is signed in.
        EXPECT_EQ(rights.refusal(Action::Answer, nullptr), c.nobody) << c.table;
        EXPECT_EQ(rights.refusal(Action::Answer, &shift), c.forShift) << c.table;
        EXPECT_EQ(rights.refusal(Action::Answer, &visitor), c.forVisitor) << c.table;
        // What the table leaves out stays open to anyone, as before sign-in existed.
        EXPECT_EQ(rights.refusal(Action::Language, nullptr), std::nullopt) << c.table;
    }
    const Rights closed = rightsOf("[access]\nstart_stop = [\"shift\"]\nmachine = []\nlanguage = [\"shift\"]\n");
    EXPECT_EQ(closed.refusal(Action::StartStop, nullptr), "sign in to start or stop");
    // The visitor is in no group named here, yet passes, as the empty list asks for a sign-in
    // only.
    EXPECT_EQ(closed.refusal(Action::Machine, &visitor), std::nullopt);
    EXPECT_EQ(closed.refusal(Action::Language, &visitor), "tom may not change the language: in none of the groups that may");
}

TEST(AccessRights, MistakesInTheAccessTableNameTheirLine)
{
    const struct {
        const char *table, *message;
    } cases[] = {
        {"[access]\nanwser = [\"anyone\"]\n", "project.toml:3: access: unknown key \"anwser\"; did you mean \"answer\"?"},
        {"[access]\nanswer = \"anyone\"\n", "project.toml:3: access.answer: not an array of strings"},
        {"[access]\nanswer = [\"anyone\", \"shift\"]\n",
         "project.toml:3: access.answer: \"anyone\" stands alone: with it every operator may, signed in or not"},
        {"[access]\nmachine = [\"\"]\n", "project.toml:3: access.machine: a group name is empty"},
        {"[access]\nsign_out_after = -1\n", "project.toml:3: access.sign_out_after: -1 is outside 0 to 86400"},
    };
    for (const auto &c : cases) {
        try {
            rightsOf(c.table);
            // Reached only when the parse took the mistake. It doesn't end the test, so the
            // remaining tables are still tried.
            ADD_FAILURE() << "accepted: " << c.table;
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.table;
        }
    }
}

TEST(AccessSession, TheOperatorIsNamedUntilSignedOutByHandOrWhenIdle)
{
    Rights rights;
    rights.allow(Action::Answer, {"shift"});
    Session session(rights);
    EXPECT_EQ(session.operatorName(), "anyone");
    EXPECT_EQ(session.refusal(Action::Answer), "sign in to answer");

    using namespace std::chrono_literals;
    // Works on the session it is given: due() doesn't just report, it also signs the operator out
    // when the time has passed.
    IdleSignOut idle(session, 60s);
    const auto start = IdleSignOut::Clock::now();
    session.signIn({"mara", {"shift"}});
    idle.activity(start);
    EXPECT_EQ(session.operatorName(), "mara");
    EXPECT_EQ(session.refusal(Action::Answer), std::nullopt);
    EXPECT_FALSE(idle.due(start + 59s));
    // The limit moves from 60 s to 59 + 60 = 119 s, so 19 s remain at 100 s, 118 s is still too
    // early and 119 s is due.
    idle.activity(start + 59s); // a touch starts the time again
    EXPECT_EQ(idle.remaining(start + 100s), 19s);
    EXPECT_FALSE(idle.due(start + 118s));
    EXPECT_TRUE(idle.due(start + 119s));
    EXPECT_EQ(session.operatorName(), "anyone");
    EXPECT_FALSE(idle.due(start + 200s)) << "nobody left to sign out";

    session.signIn({"mara", {"shift"}});
    session.signOut();
    EXPECT_EQ(session.refusal(Action::Answer), "sign in to answer");
    // A time of zero turns the idle sign-out off, so even a day later the operator stays.
    IdleSignOut never(session, 0s);
    session.signIn({"mara", {"shift"}});
    EXPECT_FALSE(never.due(start + 24h));
    EXPECT_EQ(session.operatorName(), "mara");
}

TEST(AccessSession, TheTrailSaysWhoSignedInAndOutBesideTheirAnswers)
{
    using namespace std::chrono_literals;
    const std::string bitsZs = "Ch1.M1_T_rezept<.mM1_mw_ph_bits_zs>";
    TempDir folder;
    folder.write("texts.csv", "id,en\n");
    HmiRuntime runtime(Project::parse("[project]\nrun_folder = \"run\"\n[logging]\nsystem_log = false\n"
                                      "[access]\nanswer = [\"shift\"]\n[[tags]]\nname = \"" + bitsZs + "\"\nvalue = 0\n",
                                      folder.str(), "project.toml"),
                       HmiRuntime::Options::quiet());
    auto access = runtime.createVariableAccess();
    // A refusal arrives as an AutomationError. It is swallowed because the trail is what shows how
    // each answer ended.
    const auto answer = [&](Int16 value) {
        Variant word(value), result;
        try {
            access->WriteVariable(bitsZs, word, result);
        } catch (const AutomationError &) {
        }
    };
    IdleSignOut idle(runtime.session(), 60s);
    const auto start = IdleSignOut::Clock::now();
    runtime.session().signInFailed("tom", "wrong user or password");
    runtime.session().signIn({"tom", {"guests"}});
    // Nobody signs tom out first; signing mara in over him has to write his sign-out line by
    // itself.
    runtime.session().signIn({"mara", {"shift"}});
    idle.activity(start);
    answer(8);
    // This call signs mara out, so the answer of 32 after it comes from nobody and is refused.
    ASSERT_TRUE(idle.due(start + 60s));
    answer(32);

    std::vector<std::string> texts;
    std::istringstream trail(folder.read("run/audit.log"));
    // Cuts each line at its last hash mark, then takes off what precedes the record, since times
    // and hashes differ from run to run.
    for (std::string line; std::getline(trail, line);)
        texts.push_back(std::string(qph::runtime::recordOf(line.substr(0, line.rfind(" sha256:"))))); // without time and hash
    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(texts.front().starts_with("panel started: version \"")) << texts.front();
    // The start line holds a version, so it is checked by its beginning only and left out of the
    // exact comparison.
    texts.erase(texts.begin());
    // "for seq 6" points back to the sending line: the start line is seq 1, the four sign-in and
    // sign-out lines are 2 to 5, and the sending line is 6.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "sign-in failed \"tom\" (wrong user or password)",
                         "sign-in \"tom\"",
                         "sign-out \"tom\" (another signs in)",
                         "sign-in \"mara\"",
                         "sending write \"" + bitsZs + "\" 8 machine \"M1\" key \"OK\" order \"\" state \"\" language \"\" by \"mara\"",
                         "write \"" + bitsZs + "\" 8 delivered by \"mara\" for seq 6",
                         "sign-out \"mara\" (idle)",
                         "write \"" + bitsZs + "\" 32 refused: \"sign in to answer\" by \"anyone\"",
                     }));
    std::istringstream again(folder.read("run/audit.log"));
    EXPECT_EQ(checkChain(again).brokenLine, 0u);
    // The refused 32 never reached the tag, which still holds the 8.
    EXPECT_EQ(runtime.tags().read(bitsZs), Variant(Int16(8)));
}

// The steps run in order on one gate, each building on the state the earlier ones left. The wait
// runs from the time of the failure and begin() gives what is left of it: the second failure at 11
// s waits 2 s, so 1 s is left at 12 s and 13 s is admitted. The fourth would wait 8 s but is held
// to the limit of 4 s.
TEST(AccessSignInGate, OneCheckAtATimeAndAWaitThatDoublesAfterEachFailureUntilASignIn)
{
    using namespace std::chrono_literals;
    using Clock = SignInGate::Clock;
    SignInGate gate(1s, 4s);
    const Clock::time_point t0{};
    enum Step { Begin, Fail, Succeed };
    const struct {
        Step step;
        Clock::duration at;
        bool admitted = false, checking = false;
        Clock::duration wait = {};
    } steps[] = {
        {Begin, 0s, true},
        {Begin, 0s, false, true},       // a second dialog while the first check runs
        {Begin, 10s, false, true},      // however long it takes
        {Fail, 10s},
        {Begin, 10s, false, false, 1s}, // the first failure: 1 s
        {Begin, 11s, true},
        {Fail, 11s},
        {Begin, 12s, false, false, 1s}, // the second: 2 s
        {Begin, 13s, true},
        {Fail, 13s},
        {Begin, 16s, false, false, 1s}, // the third: 4 s
        {Begin, 17s, true},
        {Fail, 17s},
        {Begin, 17s, false, false, 4s}, // no longer than the longest wait
        {Begin, 21s, true},
        {Succeed, 21s},
        {Begin, 21s, true},             // a sign-in ends the wait
        {Fail, 21s},
        {Begin, 21s, false, false, 1s}, // and the count starts again
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const auto &s = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i + 1);
        // Fail and Succeed end the check that the last admitted Begin started; only Begin has an
        // admission to compare.
        if (s.step != Begin) {
            gate.end(s.step == Succeed, t0 + s.at);
            continue;
        }
        const auto admission = gate.begin(t0 + s.at);
        EXPECT_EQ(admission.admitted, s.admitted);
        EXPECT_EQ(admission.checking, s.checking);
        // The wait is zero when admitted, and also while another check runs, as nobody can say how
        // long that takes.
        EXPECT_EQ(admission.wait, s.wait);
    }
}

} // namespace
