/*
 * Kills the primary database while a forwarder is sending audit lines to it, promotes the standby
 * and checks that the store ends up with the same lines as the local log. The fixture builds the
 * standby on top of PlantStoreTest's primary, and bothHosts gives the forwarder one connection
 * string for the two. The trail wakes the forwarder after each line and goes on writing while no
 * server takes writes.
 */
#include "audit_review/forwarding.h"
#include "plant_store/plant_store_fixture.h"

namespace qph::test {
namespace {

// A primary and its streaming standby, made by pg_basebackup -R; the panel's connection string
// names both and asks for the one that takes writes.
class FailoverTest : public PlantStoreTest {
protected:
    void SetUp() override
    {
        PlantStoreTest::SetUp();
        // A skip or failure in the base's SetUp does not end this function by itself, and without
        // a primary there is nothing to copy.
        if (IsSkipped() || HasFatalFailure())
            return;
        standby = std::make_unique<PostgresServer>(PostgresServer::Options{.standbyOf = server.get()});
        // failure() goes first, so the count is only asked for once the table can be read on the
        // standby.
        ASSERT_TRUE(eventually([&] {
            return failure(standby->conninfo(), "SELECT 1 FROM qph_audit.panels").empty() &&
                   query(standby->conninfo(), "SELECT count(*) FROM qph_audit.panels") ==
                       std::vector<std::vector<std::string>>{{"2"}};
        })) << "the standby never caught up with the store's setup";
    }

    std::string bothHosts(const std::string &role) const
    {
        // With read-write libpq passes over a server that takes no writes, so the same string
        // leads to the standby after its promotion.
        return "host=" + server->socketFolder().string() + "," + standby->socketFolder().string() +
               " port=5432,5432 user=" + role + " dbname=plant connect_timeout=2 target_session_attrs=read-write";
    }

    std::unique_ptr<PostgresServer> standby;
};

TEST_F(FailoverTest, TheForwarderGoesOnOnThePromotedStandbyAndLosesAndDoublesNothing)
{
    plant_store::Forwarder forwarder(quickForwarding(bothHosts("panel_a"), kPanelA, runFolder()));
    runtime::AuditTrail trail(runFolder(), "audit.log");
    trail.afterEachLine([&forwarder] { forwarder.wake(); });
    ASSERT_TRUE(trail.beginSession("1.0.1", "/plant/project", run.str()));
    for (int n = 0; n < 50; ++n)
        answer(trail, n);
    // Some lines reach the primary, and perhaps not the standby, before the primary is killed.
    ASSERT_TRUE(eventually([&] { return forwarder.status().storedSeq > 20; })) << forwarder.status().problem;
    // Lines already counted as stored may be missing on the standby, so the forwarder has to send
    // those again.
    server->stop(PostgresServer::Stop::Immediate);
    for (int n = 50; n < 75; ++n)
        answer(trail, n);
    standby->promote();
    for (int n = 75; n < 100; ++n)
        answer(trail, n);
    trail.endSession();

    const auto local = localLines();
    // 100 answers of two lines each, plus the session's first and last line.
    ASSERT_EQ(local.size(), 202u);
    EXPECT_TRUE(eventually([&] { return forwarder.status().storedSeq == local.size(); }))
        << "stored up to seq " << forwarder.status().storedSeq << ": " << forwarder.status().problem;
    // Ordering by server_seq shows the order of arrival, so a doubled or misplaced line would
    // break the comparison.
    const auto stored = query(standby->conninfo(), "SELECT seq, line FROM qph_audit.trail_lines WHERE panel = '" +
                                                       std::string(kPanelA) + "' ORDER BY server_seq");
    EXPECT_EQ(stored, local);
    EXPECT_EQ(forwarder.status().fork, "");
}

} // namespace
} // namespace qph::test
