// The control on the recording platform with its process variables on Modbus: the transcript of
// a cycle during an outage shows each failing read and its report under "Timer_Timer".
#include "channel_fixture.h"
#include "control/parameter_h.h"
#include "machine_process.h"
#include "panel_site.h"
#include "support/fresh_thread.h"
#include "ports/trace/trace_site.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qph::modbus::test {
namespace {

using namespace std::chrono_literals;
using qph::test::onFreshThread;

// Returns the transcript written since the previous call, one entry per line, and empties the
// stream, so each call covers just the steps between the two.
std::vector<std::string> linesOf(std::ostringstream &out)
{
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    out.str("");
    return lines;
}

TEST(ModbusTrace, CycleDuringAnOutageReportsEachReadUnderTimerTimer)
{
    // The control's module-wide state belongs to the thread that makes it, so a fresh thread keeps
    // other tests' state out.
    onFreshThread([] {
        MachineProcess machine({});
        machine.start();
        auto modbus = openChannels(projectToml(machine.port()));
        ASSERT_TRUE(modbus->waitForImages(2s));
        std::ostringstream out;
        trace::Platform platform(out, std::nullopt);
        platform.processVariables = std::make_shared<RoutingVariableAccess>(modbus, plantConfiguration());
        trace::TraceSite site(platform);
        ParameterH control(site);
        control.set(Member("Maschine"), Variant(Int16(1)));
        control.set(Member("Start"), Variant::boolean(True));
        const std::string status = "read \"" + member("status") + "\" -> ";
        bool statusRead = false;
        // Setting Start has already run reads, without a Timer_Timer call here. Draining the
        // stream now also keeps these lines out of the outage counts below.
        for (const std::string &line : linesOf(out))
            statusRead = statusRead || line.rfind(status, 0) == 0;
        EXPECT_TRUE(statusRead) << "the first cycle reads the machine";

        machine.kill();
        // The channel has to notice the lost connection first; a cycle run straight after the kill
        // could come before that.
        ASSERT_TRUE(within(2s, [&] { return !modbus->channels()[0]->read().ok; }));
        control.Timer_Timer();
        const std::string report = "report \"Timer_Timer\" -2147467259 \"Controller 127.0.0.1:" +
                                   std::to_string(machine.port()) + " unreachable: ";
        int failedReads = 0, reports = 0;
        for (const std::string &line : linesOf(out)) {
            // rfind with position 0 is a starts-with test; the prefix stops before the member
            // name, so one count covers the machine's handshake words.
            failedReads += line.rfind("read \"Ch1.M1_T_rezept<.mM1_mw_ph_", 0) == 0 &&
                           line.find("\" -> fails -2147467259") != std::string::npos;
            if (line.rfind(report, 0) == 0) {
                ++reports;
                EXPECT_NE(line.find("\"ModbusChannel\""), std::string::npos) << line;
            }
        }
        // A failed read does not end the cycle: if it did, both counts would be 1.
        EXPECT_EQ(failedReads, 7);
        EXPECT_EQ(reports, 7);
    });
}

} // namespace
} // namespace qph::modbus::test
