/*
 * Checks how qph-audit compares a trail file with the plant store's copy of it. The fixture writes
 * a twelve-line trail and forwards it whole, so that each test starts from two matching copies.
 * The parameterized test then alters one side as a Tampering tells it and looks for the expected
 * words and exit status. The other tests cover refusals, the rights of database roles and the list
 * command on the same data.
 */
#include "audit_review/run_audit.h"
#include "audit_review/forwarding.h"
#include "plant_store/plant_store_fixture.h"

#include <functional>
#include <sstream>

namespace qph::test {
namespace {

// What is done to the store or to the file after every line was forwarded, and what verify
// --plant-store must then say.
struct Tampering {
    const char *name;
    std::vector<std::string> storeStatements; // run as the store's administrator
    // Left empty where only the store is altered; the test then leaves the file as it is.
    std::function<std::string(std::string)> file; // the trail file's text, changed
    // 0 also covers a store that merely lags behind the file's end; 1 means the two differ. The
    // refusal tests below expect 2, for no verdict.
    int status;
    std::vector<std::string> said;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Tampering's namespace.
// A failing case is then shown by its name.
void PrintTo(const Tampering &tampering, std::ostream *out)
{
    *out << tampering.name;
}

// The prefix needs its closing space: "seq 1" would also match "seq 10", "seq 1 " does not. A
// prefix that is not found leaves the text unchanged.
std::string withoutLine(std::string text, const std::string &seqPrefix)
{
    const auto at = text.find(seqPrefix);
    return at == std::string::npos ? text : text.erase(at, text.find('\n', at) + 1 - at);
}

// `from` must occur in the named line, because the search begins there but does not stop at its
// end. If it is found nowhere, replace() throws std::out_of_range, so a case cannot go on with an
// unaltered file.
std::string replacedIn(std::string text, const std::string &seqPrefix, const std::string &from, const std::string &to)
{
    const auto line = text.find(seqPrefix);
    const auto at = text.find(from, line);
    return text.replace(at, from.size(), to);
}

class VerifyPlantStoreTest : public PlantStoreTest, public ::testing::WithParamInterface<Tampering> {
protected:
    // A session of five answers, all of it in the store: seq 1 to 12.
    void SetUp() override
    {
        PlantStoreTest::SetUp();
        // A skip or fatal failure in the base SetUp only ends that function, so it is checked here
        // before `server` is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        plant_store::Forwarder forwarder(quickForwarding(server->conninfo("panel_a"), kPanelA, runFolder()));
        {
            // The trail's callback holds a reference to the forwarder, so the trail lives in an
            // inner scope and is gone first.
            runtime::AuditTrail trail(runFolder(), "audit.log");
            trail.afterEachLine([&forwarder] { forwarder.wake(); });
            ASSERT_TRUE(trail.beginSession("1.0.1", "/plant/project", run.str()));
            // Each answer adds two lines: answer n takes seq 2n + 2 and 2n + 3. With the session's
            // first and last line that makes 1 + 5 * 2 + 1 = 12.
            for (int n = 0; n < 5; ++n)
                answer(trail, n);
            trail.endSession();
        }
        // Everything must be stored before the forwarder goes at the end of SetUp. No forwarder
        // runs during the tests, so none can refill rows a case deletes.
        eventually([&] { return forwarder.status().storedSeq == 12; });
        ASSERT_EQ(forwarder.status().storedSeq, 12u) << forwarder.status().problem;
    }

    AuditRun verify(const std::string &panel = kPanelA)
    {
        return runAudit({"verify", "--plant-store", server->conninfo(), "--panel", panel, run.str() + "/audit.log"},
                        output.str());
    }

    // Keeps audit.out and audit.err apart from the run folder that holds the trail.
    TempDir output;
};

TEST_P(VerifyPlantStoreTest, NamesWhatDiffersBySeq)
{
    const Tampering &tampering = GetParam();
    for (const auto &statement : tampering.storeStatements)
        query(server->conninfo(), statement);
    if (tampering.file)
        run.write("audit.log", tampering.file(run.read("audit.log")));
    const AuditRun result = verify();
    EXPECT_EQ(result.status, tampering.status) << result.out << result.err;
    for (const auto &said : tampering.said)
        EXPECT_NE(result.out.find(said), std::string::npos) << "not said: " << said << "\n" << result.out << result.err;
}

// Has no WHERE of its own: each use must add one, or the change would hit every row. It is defined
// above kTamperings because that array's initializers read it.
const std::string kRows = "UPDATE qph_audit.trail_lines SET ";
// The counts follow from the twelve lines: deleting seq 5, 6 and 8 leaves 9 matches, with
// neighbours 5 and 6 reported as one range. Where the file loses seq 6, its sixth line is now seq
// 7, whose hash was built on the lost line. Cutting seq 10 to 12 off the end breaks no link
// between the remaining lines, so that case expects only the store to show the loss.
const Tampering kTamperings[] = {
    {"nothing", {}, {}, 0, {"panel \"hostA/plant\": 12 lines of the files match the plant store"}},
    {"a row deleted from the store", {"DELETE FROM qph_audit.trail_lines WHERE seq IN (5, 6, 8)"}, {}, 1,
     {"seq 5 to 6: missing from the plant store\n", "seq 8: missing from the plant store\n", "9 lines of the files match"}},
    {"a stored line changed",
     {kRows + "line = replace(line, ' 8 delivered', ' 9 delivered') WHERE seq = 5"}, {}, 1, {"seq 5: changed\n"}},
    {"a stored field changed beside its line", {kRows + "operator = 'eve' WHERE seq = 5"}, {}, 1,
     {"seq 5: changed in the plant store: its column operator holds \"eve\" where its line has \"mara\""}},
    {"a stored hash changed", {kRows + "hash = repeat('0', 64) WHERE seq = 3"}, {}, 1,
     {"seq 3: changed in the plant store: its column hash holds"}},
    {"a line removed from the file", {}, [](std::string text) { return withoutLine(text, "seq 6 "); }, 1,
     {"line 6 does not fit the chain", "seq 6: only in the plant store, not in the files\n"}},
    {"a line of the file changed", {}, [](std::string text) { return replacedIn(text, "seq 7 ", " 8 ", " 40 "); }, 1,
     {"line 7 does not fit the chain", "seq 7: changed\n", "11 lines of the files match"}},
    {"the file's last lines cut off", {},
     [](std::string text) { return withoutLine(withoutLine(withoutLine(text, "seq 12 "), "seq 11 "), "seq 10 "); }, 1,
     {"seq 10 to 12: in the plant store after the files' last line (seq 9): the files' end was cut off"}},
    {"the store behind the file", {"DELETE FROM qph_audit.trail_lines WHERE seq > 10"}, {}, 0,
     {"seq 11 to 12: not in the plant store yet", "10 lines of the files match"}},
};

INSTANTIATE_TEST_SUITE_P(Tamperings, VerifyPlantStoreTest, ::testing::ValuesIn(kTamperings),
                         [](const auto &info) {
                             // GoogleTest takes only letters, digits and underscores in a test's
                             // name, and each must be unique. "a row deleted from the store"
                             // becomes "arowdeletedfromthestore", so two names must differ in more
                             // than spaces or punctuation.
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

// Reuses the forwarded trail for tests without a Tampering; GetParam() must not be called in them.
class VerifyPlantStoreRefusalTest : public VerifyPlantStoreTest {};

TEST_F(VerifyPlantStoreRefusalTest, APanelTheStoreDoesNotKnowOrAStoreOutOfReachIsNoVerdict)
{
    const AuditRun unknown = verify("hostC/plant");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("the plant store knows no panel \"hostC/plant\"; it knows \"hostA/plant\", \"hostB/plant\""),
              std::string::npos)
        << unknown.err;
    // Comes after the unknown-panel check, which needs a running server to list the panels it
    // knows.
    server->stop(PostgresServer::Stop::Immediate);
    const AuditRun away = verify();
    EXPECT_EQ(away.status, 2);
    EXPECT_NE(away.err.find("the plant store cannot be reached"), std::string::npos) << away.err;
    // The message must not repeat a password field of the connection string.
    EXPECT_EQ(away.err.find("password"), std::string::npos) << away.err;
}

// The auditors' role as README.md gives it reads every panel's rows; the panels' role only its own.
TEST_F(VerifyPlantStoreRefusalTest, AnAuditorsRoleReviewsWhatAPanelsAccountCannot)
{
    // The order matters: qph_review must exist before grants, policies and the membership name it.
    // The grants open the tables, but under row-level security rows also need a policy, and USING
    // (true) admits each of them. The auditor role gets both through its membership.
    for (const char *statement : {"CREATE ROLE qph_review NOLOGIN", "GRANT USAGE ON SCHEMA qph_audit TO qph_review",
                                  "GRANT SELECT ON qph_audit.panels, qph_audit.trail_lines TO qph_review",
                                  "CREATE POLICY review_panels ON qph_audit.panels FOR SELECT TO qph_review USING (true)",
                                  "CREATE POLICY review_lines ON qph_audit.trail_lines FOR SELECT TO qph_review USING (true)",
                                  "CREATE ROLE auditor LOGIN IN ROLE qph_review"})
        query(server->conninfo(), statement);
    const std::string file = run.str() + "/audit.log";
    const AuditRun audited =
        runAudit({"verify", "--plant-store", server->conninfo("auditor"), "--panel", kPanelA, file}, output.str());
    EXPECT_EQ(audited.status, 0) << audited.out << audited.err;
    EXPECT_NE(audited.out.find("12 lines of the files match"), std::string::npos) << audited.out;
    const AuditRun listed = runAudit({"list", "--plant-store", server->conninfo("auditor"), "--csv"}, output.str());
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find(std::string(",") + kPanelA + ",12,session end,"), std::string::npos) << listed.out;
    // Another panel's account cannot read panel A's fields.
    const AuditRun other =
        runAudit({"verify", "--plant-store", server->conninfo("panel_b"), "--panel", kPanelA, file}, output.str());
    // Missing rights must end as no verdict: status 1 would claim that the trail differs.
    EXPECT_EQ(other.status, 2) << other.out << other.err;
}

TEST_F(VerifyPlantStoreRefusalTest, ListReadsTheStoresLinesOfAPanel)
{
    const AuditRun listed = runAudit(
        {"list", "--plant-store", server->conninfo(), "--panel", kPanelA, "--outcome", "delivered", "--csv"}, output.str());
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::istringstream in(listed.out);
    std::string record;
    // Drops the CSV's header line, so that the loop sees records only.
    std::getline(in, record);
    std::string seqs;
    while (std::getline(in, record)) {
        const auto panel = record.find(',') + 1;
        // The panel is the second column and seq the third. Comparing the comma along with the
        // name rules out a longer name that merely begins with kPanelA.
        EXPECT_EQ(record.substr(panel, std::string(kPanelA).size() + 1), std::string(kPanelA) + ",") << record;
        const auto seq = record.find(',', panel) + 1;
        seqs += record.substr(seq, record.find(',', seq) - seq) + " ";
    }
    // The second line of each answer's pair holds the outcome: 2 and 3 are the first pair, 10 and
    // 11 the last.
    EXPECT_EQ(seqs, "3 5 7 9 11 ");
}

} // namespace
} // namespace qph::test
