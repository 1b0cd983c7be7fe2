#include "runtime/project/project.h"
#include "unit/runtime_temp_dir.h"

#include <gtest/gtest.h>

namespace qph::test {
namespace {

// A password never stands in the project file: the load names the line and the ways to give it.
TEST(PlantStoreSettings, APasswordInTheConnectionStringIsRefusedAtLoadNamingTheLine)
{
    struct Case {
        const char *conninfo;
        const char *refusal; // "" when the project loads
    } cases[] = {
        {"host=db1,db2 port=5432,5432 dbname=plant user=hall3 target_session_attrs=read-write", ""},
        {"postgresql://hall3@db1,db2/plant?target_session_attrs=read-write", ""},
        {"service=plant", ""},
        {"host=db1 dbname=plant password=secret", "a password stands in the connection string"},
        {"host=db1 dbname=plant password=''", "a password stands in the connection string"},
        {"postgresql://hall3:secret@db1/plant", "a password stands in the connection string"},
        {"postgresql://db1/plant?password=secret", "a password stands in the connection string"},
        {"host='db1", "no libpq connection string"},
        {"colour=red", "no libpq connection string"},
    };
    TempDir folder;
    for (const Case &c : cases) {
        const std::string toml = std::string("[project]\nname = \"p\"\n[audit]\npanel = \"hall3\"\nplant_store = \"") +
                                 c.conninfo + "\"\n";
        try {
            const auto project = runtime::Project::parse(toml, folder.str(), "project.toml");
            EXPECT_STREQ(c.refusal, "") << c.conninfo;
            EXPECT_EQ(project.audit.plantStore, c.conninfo);
        } catch (const std::runtime_error &e) {
            const std::string message = e.what();
            EXPECT_NE(*c.refusal, '\0') << c.conninfo << ": " << message;
            EXPECT_TRUE(message.starts_with("project.toml:5: audit.plant_store: ")) << message;
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
            if (std::string(c.refusal).starts_with("a password"))
                EXPECT_NE(message.find("password file"), std::string::npos) << message;
            // The refusal never repeats the secret.
            EXPECT_EQ(message.find("secret"), std::string::npos) << message;
        }
    }
}

} // namespace
} // namespace qph::test
