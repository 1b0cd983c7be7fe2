// A ParameterH on top of the Modbus channel: the panel follows qph-machine, an outage is reported
// under "Timer_Timer" while the control keeps polling, and no operator answer is lost or doubled.
#include "channel_fixture.h"
#include "control/parameter_h.h"
#include "machine_process.h"
#include "panel_site.h"
#include "support/fresh_thread.h"

#include <gtest/gtest.h>

#include <iostream>

namespace qph::modbus::test {
namespace {

using namespace std::chrono_literals;
using qph::test::onFreshThread;

bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct Panel {
    explicit Panel(MachineProcess &m) : machine(m) {}
    MachineProcess &machine;
    std::shared_ptr<ModbusVariableAccess> modbus = openChannels(projectToml(machine.port()));
    PanelSite site{std::make_shared<RoutingVariableAccess>(modbus, plantConfiguration())};
    std::unique_ptr<ParameterH> control;

    // One poll cycle as the timer runs it; gives the reports it made from the channel.
    std::vector<Report> cycle(double *milliseconds = nullptr)
    {
        std::size_t before = site.reports.size();
        double took = timed([&] { control->Timer_Timer(); });
        if (milliseconds)
            *milliseconds = took;
        EXPECT_EQ(site.property("Timer", Member("Enabled")), Variant::boolean(True)) << "polling stopped";
        std::vector<Report> channel;
        for (std::size_t i = before; i < site.reports.size(); ++i)
            if (site.reports[i].source == "ModbusChannel")
                channel.push_back(site.reports[i]);
        return channel;
    }
    bool cyclesUntil(std::chrono::milliseconds limit, const std::function<bool()> &condition)
    {
        return within(limit, [&] {
            cycle();
            return condition();
        }, 10ms);
    }
    bool okOffered() { return (control->state().BitsVS & 8) && !(control->state().BitsZS & 8); }
    std::string shown(const char *element) { return toString(site.property(element, Member(dispid::TextId))); }
};

TEST(ModbusControl, OutageIsReportedUnderTimerTimerWhilePollingGoesOnAndNoAnswerIsLost)
{
    // The module-wide state (the shared VariableAccess, the reporter) belongs to this thread.
    onFreshThread([] {
        MachineProcess machine({});
        machine.start();
        Panel panel{machine};
        ASSERT_TRUE(panel.modbus->waitForImages(2s));
        panel.control = std::make_unique<ParameterH>(panel.site);
        panel.control->set(Member("Maschine"), Variant(Int16(1)));
        panel.control->set(Member("Start"), Variant::boolean(True));
        EXPECT_EQ(panel.control->state().MaschinenBez[0], "M1"); // the designation comes from the controller

        // Transfer 1 asks for the OK; the key answers it; transfer 2 asks again.
        ASSERT_TRUE(panel.cyclesUntil(5s, [&] { return panel.okOffered(); }));
        EXPECT_EQ(panel.shown("Status"), "@QuenloParameterHandling.State.3");
        EXPECT_EQ(panel.shown("Auftrag"), "@QuenloParameterHandling.Order.1");
        panel.control->Antwort1_Click();
        ASSERT_TRUE(
            panel.cyclesUntil(5s, [&] { return panel.control->state().AuftragWert == 2 && panel.okOffered(); }));

        machine.kill();
        double slowest = 0, took = 0;
        int cycles = 0;
        std::vector<Report> last;
        const auto until = std::chrono::steady_clock::now() + 500ms;
        while (std::chrono::steady_clock::now() < until) {
            last = panel.cycle(&took);
            slowest = std::max(slowest, took);
            ++cycles;
            std::this_thread::sleep_for(10ms);
        }
        std::cout << "[ outage   ] " << cycles << " poll cycles, slowest " << slowest << " ms\n";
        ASSERT_EQ(last.size(), 7u) << "each of the seven reads fails";
        for (const Report &report : last) {
            EXPECT_TRUE(endsWith(report.message, "Timer_Timer")) << report.message;
            EXPECT_NE(report.description.find("unreachable"), std::string::npos) << report.description;
        }
        EXPECT_LT(slowest, 50) << "a cycle waited for the network";
        EXPECT_EQ(panel.shown("Status"), "@QuenloParameterHandling.State.3"); // the display holds

        // The operator's OK during the outage cannot be delivered: it is reported, not lost.
        std::size_t before = panel.site.reports.size();
        panel.control->Antwort1_Click();
        ASSERT_EQ(panel.site.reports.size(), before + 1);
        EXPECT_TRUE(endsWith(panel.site.reports.back().message, "Antwort1"));
        EXPECT_EQ(panel.site.reports.back().source, "ModbusChannel");

        // The restarted machine begins again with transfer 1; the display follows it.
        machine.start();
        ASSERT_TRUE(panel.cyclesUntil(5s, [&] { return panel.control->state().BitsVS == 0; }));
        ASSERT_TRUE(panel.cyclesUntil(5s, [&] { return panel.okOffered(); }));
        EXPECT_TRUE(panel.cycle().empty());
        EXPECT_EQ(panel.shown("Auftrag"), "@QuenloParameterHandling.Order.1");
        panel.control->Antwort1_Click();
        ASSERT_TRUE(panel.cyclesUntil(5s, [&] { return panel.control->state().StatusWert == 4; }));
        machine.stop();

        // Two answers delivered, one in each run; the one pressed during the outage never arrived.
        EXPECT_EQ(machine.count(": OK, bits_zs 8"), 2);
        EXPECT_EQ(machine.count("M1 answers 1, unexpected 0"), 1); // the second run's totals
        EXPECT_EQ(machine.count("unexpected answer"), 0);
    });
}

} // namespace
} // namespace qph::modbus::test
