#include "plant_store/postgres_test.h"

#include <chrono>
#include <thread>

#include <sys/stat.h>

namespace qph::test {
namespace {

using PostgresServerTest = WithPostgres;

TEST_F(PostgresServerTest, KeepsCommittedRowsAcrossAnImmediateStop)
{
    const std::string admin = server->conninfo();
    query(admin, "CREATE TABLE kept (n int)");
    query(admin, "INSERT INTO kept VALUES (1), (2)");
    server->stop(PostgresServer::Stop::Immediate);
    EXPECT_NE(failure(admin, "SELECT 1"), "");
    server->start();
    EXPECT_EQ(query(admin, "SELECT count(*) FROM kept"), (std::vector<std::vector<std::string>>{{"2"}}));
}

TEST_F(PostgresServerTest, RunsItsOwnClusterBelowTmpAsAnAccountThatIsNotRoot)
{
    const auto rows = query(server->conninfo(), "SHOW data_directory");
    const std::filesystem::path data = rows.at(0).at(0);
    EXPECT_EQ(data.parent_path().parent_path(), "/tmp");
    struct stat status {};
    ASSERT_EQ(::stat(data.c_str(), &status), 0);
    EXPECT_NE(status.st_uid, 0u);
}

TEST_F(PostgresServerTest, AStandbyFollowsItsPrimaryAndTakesOverWhenPromoted)
{
    const std::string primary = server->conninfo();
    query(primary, "CREATE TABLE kept (n int)");
    PostgresServer standby({.standbyOf = server.get()});
    query(primary, "INSERT INTO kept VALUES (7)");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (query(standby.conninfo(), "SELECT count(*) FROM kept").at(0).at(0) != "1" &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(failure(standby.conninfo(), "INSERT INTO kept VALUES (8)"), "");
    server->stop(PostgresServer::Stop::Immediate);
    standby.promote();
    EXPECT_EQ(failure(standby.conninfo(), "INSERT INTO kept VALUES (8)"), "");
    EXPECT_EQ(query(standby.conninfo(), "SELECT n FROM kept ORDER BY n"),
              (std::vector<std::vector<std::string>>{{"7"}, {"8"}}));
}

} // namespace
} // namespace qph::test
