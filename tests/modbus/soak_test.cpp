// 10,000 poll cycles of a ParameterH against qph-machine at a 1 ms interval, with random request
// words, answers and two restarts of the machine: nothing crashes, resident memory stays flat,
// and every answer the channel confirmed reached the machine exactly once.
#include "channel_fixture.h"
#include "control/parameter_h.h"
#include "machine_process.h"
#include "panel_site.h"
#include "support/fresh_thread.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <unistd.h>

namespace qph::modbus::test {
namespace {

using namespace std::chrono_literals;
using qph::test::onFreshThread;

long residentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST(ModbusSoak, TenThousandCyclesWithRandomRequestsAndTwoRestarts)
{
    onFreshThread([] {
        MachineProcess machine({"--fast", "--random", "20261222"});
        machine.start();
        std::string toml = projectToml(machine.port());
        // Poll as fast as the control cycles; reconnect quickly after the restarts.
        for (auto [key, value] : {std::pair{"poll_interval_ms = 20", "poll_interval_ms = 1"},
                                  std::pair{"reconnect_max_ms = 200", "reconnect_max_ms = 50"}})
            toml.replace(toml.find(key), std::string(key).size(), value);
        auto modbus = openChannels(toml);
        ASSERT_TRUE(modbus->waitForImages(2s));
        PanelSite site(std::make_shared<RoutingVariableAccess>(modbus, plantConfiguration()));
        ParameterH control(site);
        control.set(Member("Maschine"), Variant(Int16(1)));
        control.set(Member("Start"), Variant::boolean(True));

        constexpr int kCycles = 10000;
        long residentBefore = 0;
        int failedCycles = 0, presses = 0, outageCycles = 0;
        for (int cycle = 1; cycle <= kCycles; ++cycle) {
            if (cycle == kCycles / 3 || cycle == 2 * kCycles / 3) {
                machine.kill();
                outageCycles = 50;
            }
            if (outageCycles > 0 && --outageCycles == 0)
                machine.start();
            if (cycle == 1000)
                residentBefore = residentKilobytes();

            site.reports.clear();
            control.Timer_Timer();
            const bool readsFailed = !site.reports.empty();
            failedCycles += readsFailed;
            // Answer as an operator would, from a cycle that read the whole handshake.
            if (!readsFailed && (control.state().BitsVS & 8) && !(control.state().BitsZS & 8)) {
                control.Antwort1_Click();
                ++presses;
            } else if (!readsFailed && (control.state().BitsVS & 32) && !(control.state().BitsZS & 32)) {
                control.Antwort2_Click();
                ++presses;
            }
            std::this_thread::sleep_for(1ms);
        }
        const long residentAfter = residentKilobytes();
        machine.stop();

        const ChannelStats stats = modbus->channels()[0]->stats();
        const int answers = machine.count(": OK, bits_zs") + machine.count(": Repeat, bits_zs");
        std::cout << "[ soak     ] " << kCycles << " cycles, " << failedCycles << " with failed reads, " << presses
                  << " presses, " << stats.writesConfirmed << " answers confirmed, " << stats.writesFailed
                  << " refused, " << answers << " received; " << stats.polls << " block reads, " << stats.connects
                  << " connections; resident " << residentBefore << " -> " << residentAfter << " kB\n";
        EXPECT_GT(answers, 500);
        EXPECT_EQ(std::uint64_t(answers), stats.writesConfirmed);
        EXPECT_EQ(machine.count("unexpected answer"), 0);
        EXPECT_EQ(machine.count("changed other bits"), 0);
        EXPECT_EQ(stats.connects, 3u);
        EXPECT_GT(failedCycles, 0);
#ifndef __SANITIZE_ADDRESS__
        // AddressSanitizer keeps freed memory in quarantine, so there its leak check stands instead.
        EXPECT_LT(residentAfter - residentBefore, 1024);
#endif
    });
}

} // namespace
} // namespace qph::modbus::test
