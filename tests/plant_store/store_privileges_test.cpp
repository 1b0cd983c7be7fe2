#include "plant_store/plant_store_fixture.h"

#include "plant_store/schema.h"

namespace qph::test {
namespace {

using PlantStorePrivileges = PlantStoreTest;

std::string lineRow(const char *panel, int seq)
{
    return "INSERT INTO qph_audit.trail_lines (panel, seq, line_time, kind, record, hash, line) VALUES ('" +
           std::string(panel) + "', " + std::to_string(seq) + ", 't', 'write', 'r', repeat('0', 64), 'l')";
}

// The panels' role adds lines and nothing else; the store's own time and sequence are its own.
TEST_F(PlantStorePrivileges, APanelsAccountMayOnlyAddItsOwnPanelsLines)
{
    const std::string a = server->conninfo("panel_a");
    const std::string b = server->conninfo("panel_b");
    ASSERT_EQ(failure(a, lineRow(kPanelA, 1)), "");
    ASSERT_EQ(failure(b, lineRow(kPanelB, 1)), "");
    struct Case {
        const char *what;
        std::string sql;
    };
    const Case refused[] = {
        {"update", "UPDATE qph_audit.trail_lines SET value = '9'"},
        {"delete", "DELETE FROM qph_audit.trail_lines"},
        {"truncate", "TRUNCATE qph_audit.trail_lines"},
        {"another panel's name", lineRow(kPanelB, 2)},
        {"a panel bound to nobody", lineRow("hostC/plant", 1)},
        {"its own server time",
         "INSERT INTO qph_audit.trail_lines (server_time, panel, seq, line_time, kind, record, hash, line) "
         "VALUES (now() - interval '1 day', 'hostA/plant', 2, 't', 'write', 'r', repeat('0', 64), 'l')"},
        {"its own server seq",
         "INSERT INTO qph_audit.trail_lines (server_seq, panel, seq, line_time, kind, record, hash, line) "
         "OVERRIDING SYSTEM VALUE VALUES (1000, 'hostA/plant', 2, 't', 'write', 'r', repeat('0', 64), 'l')"},
        {"rebinding panels", "UPDATE qph_audit.panels SET account = 'panel_a'"},
        {"binding a panel", "INSERT INTO qph_audit.panels VALUES ('hostC/plant', 'panel_a')"},
        {"a line twice", lineRow(kPanelA, 1)},
    };
    for (const Case &c : refused)
        EXPECT_NE(failure(a, c.sql), "") << c.what;
    // Each sees only its own panel's lines, which are still whole.
    EXPECT_EQ(query(a, "SELECT panel, seq FROM qph_audit.trail_lines"),
              (std::vector<std::vector<std::string>>{{kPanelA, "1"}}));
    EXPECT_EQ(query(server->conninfo(), "SELECT count(*) FROM qph_audit.trail_lines WHERE value = ''"),
              (std::vector<std::vector<std::string>>{{"2"}}));
}

TEST_F(PlantStorePrivileges, SettingUpAgainKeepsTheLinesAndTheBindings)
{
    ASSERT_EQ(failure(server->conninfo("panel_a"), lineRow(kPanelA, 1)), "");
    EXPECT_EQ(audit({"setup-plant-store", server->conninfo(), "--panel-role", "qph_panels"}), 0);
    EXPECT_EQ(storedLines(kPanelA).size(), 1u);
    EXPECT_EQ(failure(server->conninfo("panel_a"), lineRow(kPanelA, 2)), "");
    EXPECT_NE(failure(server->conninfo("panel_a"), "DELETE FROM qph_audit.trail_lines"), "");
}

TEST_F(PlantStorePrivileges, APanelBoundToOneAccountIsNotBoundToAnother)
{
    query(server->conninfo(), "CREATE ROLE panel_c LOGIN");
    EXPECT_EQ(audit({"add-plant-panel", server->conninfo(), "--panel", kPanelA, "--account", "panel_c"}), 1);
    EXPECT_EQ(query(server->conninfo(), "SELECT account FROM qph_audit.panels WHERE panel = 'hostA/plant'"),
              (std::vector<std::vector<std::string>>{{"panel_a"}}));
    // Binding it again to its own account changes nothing and is no mistake.
    EXPECT_EQ(audit({"add-plant-panel", server->conninfo(), "--panel", kPanelA, "--account", "panel_a"}), 0);
}

TEST_F(PlantStorePrivileges, NamesWithQuotesStayNames)
{
    const std::string panel = "it's \"hall\" 3";
    query(server->conninfo(), "CREATE ROLE " + plant_store::quotedIdentifier("o'k \"x\"") + " LOGIN");
    ASSERT_EQ(audit({"add-plant-panel", server->conninfo(), "--panel", panel, "--account", "o'k \"x\"", "--panel-role",
                     "qph_panels"}),
              0);
    EXPECT_EQ(query(server->conninfo(), "SELECT panel, account FROM qph_audit.panels WHERE account <> 'panel_a' "
                                        "AND account <> 'panel_b'"),
              (std::vector<std::vector<std::string>>{{panel, "o'k \"x\""}}));
}

TEST(PlantStoreSetup, RefusesAPasswordOnTheCommandLineAndAWrongOne)
{
    EXPECT_EQ(audit({"setup-plant-store", "host=/tmp password=secret", "--panel-role", "r"}), 2);
    EXPECT_EQ(audit({"setup-plant-store", "host=/tmp"}), 2);
    EXPECT_EQ(audit({"add-plant-panel", "host=/tmp", "--panel", "p"}), 2);
    EXPECT_EQ(audit({"setup-plant-store", "--print", "--panel-role", "r"}), 0);
}

} // namespace
} // namespace qph::test
