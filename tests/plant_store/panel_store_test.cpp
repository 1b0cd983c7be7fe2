/*
 * Drives a whole runtime, not a bare forwarder, through a store outage with a restart in the
 * middle. Fifty answers go out with the server up, fifty more from a second runtime while it is
 * down, and the trail in the run folder links the two. Once the server is back, the stored rows
 * must equal that trail line for line and the standing condition must clear.
 */
#include "plant_store/plant_store_fixture.h"

#include "runtime/hmi_runtime.h"

#include <chrono>
#include <thread>

namespace qph::test {
namespace {

using namespace std::chrono_literals;
using runtime::HmiRuntime;
using runtime::Project;

using PanelPlantStore = PlantStoreTest;

// The panel as the operator runs it: its runtime forwards its trail where the project names the
// plant's store, and the bar learns when the store falls behind.
TEST_F(PanelPlantStore, APanelRestartedWhileTheStoreIsDownLosesAndDoublesNoAnswer)
{
    const std::string bitsZs = "Ch1.M1_T_rezept<.mM1_mw_ph_bits_zs>";
    run.write("texts.csv", "id,en\n");
    const std::string toml = "[project]\nrun_folder = \"run\"\n[logging]\nsystem_log = false\n[access]\nanswer = [\"anyone\"]\n[audit]\npanel = \"" +
                             std::string(kPanelA) + "\"\nplant_store = \"" + server->conninfo("panel_a") + "\"\n" +
                             "[[tags]]\nname = \"" + bitsZs + "\"\nvalue = 0\n";
    const auto start = [&] {
        return std::make_unique<HmiRuntime>(Project::parse(toml, run.str(), "project.toml"), HmiRuntime::Options::quiet());
    };
    const auto answers = [&](HmiRuntime &panel, int count) {
        auto access = panel.createVariableAccess();
        for (int n = 0; n < count; ++n) {
            Variant word(Int16(8)), result;
            access->WriteVariable(bitsZs, word, result);
        }
    };
    // Polls up to 3000 times, 20 ms apart, so about 60 s plus the time the checks take, then asks
    // once more for the result.
    const auto waitFor = [](const std::function<bool()> &done) {
        for (int tries = 0; tries < 3000 && !done(); ++tries)
            std::this_thread::sleep_for(20ms);
        return done();
    };

    auto panel = start();
    answers(*panel, 50);
    server->stop(PostgresServer::Stop::Immediate);
    // The first runtime has to be gone before the second opens the same run folder.
    panel.reset();
    panel = start();
    answers(*panel, 50);
    // Must be seen before the server starts again, since catching up clears the condition.
    ASSERT_TRUE(waitFor([&] { return !panel->conditions().current().empty(); }));
    const auto shown = panel->conditions().current();
    EXPECT_EQ(shown.at(0).textId, "@Panel.PlantStoreBehind");

    server->start();
    const auto local = localLines("run/audit.log");
    ASSERT_TRUE(waitFor([&] { return panel->plantStoreStatus()->storedSeq >= local.size(); }))
        << panel->plantStoreStatus()->problem;
    EXPECT_EQ(storedLines(kPanelA), local);
    EXPECT_TRUE(waitFor([&] { return panel->conditions().current().empty(); }));
}

} // namespace
} // namespace qph::test
