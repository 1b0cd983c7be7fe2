// Operators signing in through the panel's PAM service (pam_wrapper and pam_matrix, with the
// test's own users and groups): who gets in, with which groups, what they may answer, what the
// audit trail says of it, and an idle panel signing its operator out.
#include "access/idle_sign_out.h"
#include "access/pam_sign_in.h"
#include "runtime/audit/audit_trail.h"
#include "runtime/audit/hash_chain.h"
#include "runtime/tags/tag_store.h"
#include "runtime_temp_dir.h"

#include "automation/runtime_error.h"
#include "protocol/handshake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

using namespace qph;
using namespace qph::access;
using namespace qph::runtime;

namespace {

// One name for the tag in the store and for the variable that answer() writes, so the tests can
// read back what an answer did.
const std::string kBitsZs = protocol::HandshakeName("M1", protocol::BitsZSSuffix);

// The panel's answer store behind the audited access, with the rights of a plant whose shift
// group answers.
struct Panel {
    // The tag starts at 0, so an 8 found later can only come from an answer that went through. The
    // access shares its tags and session with the test, which signs operators in and reads the tag
    // directly.
    Panel()
        : tags(std::make_shared<TagStore>(std::vector<TagDefinition>{{kBitsZs, TagType::Integer, Variant(Int16(0))}})),
          session(std::make_shared<Session>(shiftAnswers())),
          access(std::make_shared<PanelVariableAccess>(tags), std::make_shared<AuditTrail>(run.str() + "/audit.log"), {},
                 {}, session)
    {
    }
    // Answering is granted to the group "shift" alone; a signed-in operator outside it is refused
    // by name, as the case of tom shows.
    static Rights shiftAnswers()
    {
        Rights rights;
        rights.allow(Action::Answer, {"shift"});
        return rights;
    }
    // Answers OK; the error's description when the answer fails, "" when it went through.
    std::string answer()
    {
        // 8 is the value the tests look for afterwards, both in the tag and in the audit line.
        Variant value(Int16(8)), result;
        try {
            access.WriteVariable(kBitsZs, value, result);
            return "";
        } catch (const AutomationError &e) {
            return e.info().description;
        }
    }
    // Reads the log anew on each call and gives "" when it has no line. The line must have reached
    // the file by the time answer() returns.
    std::string lastAuditLine() const
    {
        std::ifstream in(run.str() + "/audit.log");
        std::string line, last;
        while (std::getline(in, line))
            last = line;
        return last;
    }

    // The order of the members counts: they are built from top to bottom, and access needs the
    // folder for its log as well as the tags and the session. Destruction runs the other way, so
    // the folder goes last, after the trail that writes in it.
    TempDir run;
    std::shared_ptr<TagStore> tags;
    std::shared_ptr<Session> session;
    AuditedVariableAccess access;
};

// Follows each sign-in through to its effects: the outcome, the answer, the tag and the audit
// line. Tom separates the two checks, since his password is right and his groups still keep him
// from answering.
TEST(PamSignIn, OnlyTheRightPasswordSignsInAndTheGroupsDecideTheAnswer)
{
    const struct {
        const char *user, *password;
        const char *problem;     // of the sign-in; "" when it succeeds
        const char *refusal;     // of the answer after it; "" when the answer is delivered
        const char *auditedAs;   // the end of the audit line, before its hash
    } cases[] = {
        {"mara", "shift-secret", "", "", "8 delivered by \"mara\" for seq 1"},
        {"mara", "wrong", "wrong user or password", "sign in to answer",
         "8 refused: \"sign in to answer\" by \"anyone\""},
        {"nobody-here", "shift-secret", "wrong user or password", "sign in to answer",
         "8 refused: \"sign in to answer\" by \"anyone\""},
        {"tom", "guest-secret", "", "tom may not answer: in none of the groups that may",
         "8 refused: \"tom may not answer: in none of the groups that may\" by \"tom\""},
    };
    // A new Panel for each case gives an empty log, a tag at 0 and a session with nobody signed
    // in. That is why the delivered line can name seq 1.
    for (const auto &c : cases) {
        Panel panel;
        std::string password = c.password;
        const SignInOutcome outcome = PamSignIn().signIn(c.user, password);
        // signIn takes the caller's string by reference and empties it, on success and on refusal
        // alike, so each case needs its own copy of the password.
        EXPECT_TRUE(password.empty()) << c.user << ": the password outlived the check";
        EXPECT_EQ(outcome.problem, c.problem) << c.user;
        // An empty expected problem means that somebody must be signed in. The check is an ASSERT
        // because the lines below depend on the outcome being of the expected sort.
        ASSERT_EQ(outcome.signedIn.has_value(), !*c.problem) << c.user;
        if (outcome.signedIn) {
            EXPECT_EQ(outcome.signedIn->user, c.user);
            panel.session->signIn(*outcome.signedIn);
        }
        EXPECT_EQ(panel.answer(), c.refusal) << c.user;
        // A refused answer must leave the tag at 0; only a delivered one puts 8 there.
        EXPECT_EQ(panel.tags->read(kBitsZs), Variant(Int16(*c.refusal ? 0 : 8))) << c.user << ": written to the machine";
        const std::string line = panel.lastAuditLine();
        // The hash is split off first, since it would otherwise stand behind the text that
        // ends_with compares.
        const auto sealed = splitSealed(line);
        ASSERT_TRUE(sealed) << line;
        EXPECT_TRUE(sealed->text.ends_with(c.auditedAs)) << sealed->text;
    }
}

// The groups are sorted before the comparison so that the order in which they are returned does
// not matter. An unknown user yields an empty list of groups, not an error.
TEST(PamSignIn, TheGroupsComeFromTheSystemsNameServices)
{
    std::string password = "shift-secret";
    const SignInOutcome outcome = PamSignIn().signIn("mara", password);
    ASSERT_TRUE(outcome.signedIn) << outcome.problem;
    auto groups = outcome.signedIn->groups;
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (std::vector<std::string>{"mara", "shift"}));
    EXPECT_TRUE(unixGroups("nobody-here").empty());
}

// The name typed and the operator signed in can differ, so the groups must be looked up for the
// name PAM ends with. "expired", "stale" and "locked" give the right password and are turned away
// by the module's account check, which is why their refusals differ from that of a wrong password.
TEST(PamSignIn, TheOperatorIsTheAccountPamSettledOnAndRefusedAccountsSayWhy)
{
    const struct {
        const char *user, *password;
        const char *signedIn; // the operator PAM settled on; "" when refused
        SignInRefusal refusal;
        const char *problem;
        std::vector<std::string> groups, messages;
    } cases[] = {
        // The test module maps "shift-lead" to mara: mara signs in, with mara's groups.
        {"shift-lead", "module-secret", "mara", SignInRefusal::None, "", {"mara", "shift"},
         {"Signed in as mara, the shift's lead"}},
        {"shift-lead", "wrong", "", SignInRefusal::WrongUserOrPassword, "wrong user or password", {}, {}},
        {"expired", "module-secret", "", SignInRefusal::AccountExpired, "account expired", {},
         {"Your account has expired; please contact your system administrator."}},
        {"stale", "module-secret", "", SignInRefusal::PasswordMustChange, "password must be changed", {}, {}},
        {"locked", "module-secret", "", SignInRefusal::AccountLocked, "account locked or not permitted", {}, {}},
        {"", "shift-secret", "", SignInRefusal::WrongUserOrPassword, "wrong user or password", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        std::string password = c.password;
        const SignInOutcome outcome = PamSignIn().signIn(c.user, password);
        EXPECT_TRUE(password.empty());
        EXPECT_EQ(outcome.refusal, c.refusal);
        EXPECT_EQ(outcome.problem, c.problem);
        EXPECT_EQ(outcome.messages, c.messages);
        // An empty signedIn in the table stands for a refusal: its first character is then the
        // terminating zero.
        ASSERT_EQ(outcome.signedIn.has_value(), *c.signedIn != 0);
        if (outcome.signedIn) {
            EXPECT_EQ(outcome.signedIn->user, c.signedIn);
            auto groups = outcome.signedIn->groups;
            std::sort(groups.begin(), groups.end());
            EXPECT_EQ(groups, c.groups);
        }
    }
}

// Time is passed in as an argument, so two minutes of idling are tested without waiting.
TEST(PamSignIn, AnIdlePanelSignsItsOperatorOutAndTheNextAnswerNeedsASignIn)
{
    using namespace std::chrono_literals;
    Panel panel;
    IdleSignOut idle(*panel.session, 120s);
    std::string password = "shift-secret";
    const SignInOutcome outcome = PamSignIn().signIn("mara", password);
    ASSERT_TRUE(outcome.signedIn) << outcome.problem;
    const auto start = IdleSignOut::Clock::now();
    panel.session->signIn(*outcome.signedIn);
    // The idle time counts from this moment: 119 s later the operator is still signed in, at
    // exactly 120 s the limit is reached.
    idle.activity(start);
    EXPECT_EQ(panel.answer(), "");
    EXPECT_FALSE(idle.due(start + 119s));
    // This call does more than report: once it has returned true the session has no operator, as
    // the next answer shows.
    EXPECT_TRUE(idle.due(start + 120s));
    // Clears the 8 of the delivered answer; otherwise the last check could not tell a refused
    // write from one that went through.
    panel.tags->write(kBitsZs, Variant(Int16(0)));
    EXPECT_EQ(panel.answer(), "sign in to answer");
    EXPECT_EQ(panel.tags->read(kBitsZs), Variant(Int16(0)));
}

} // namespace
