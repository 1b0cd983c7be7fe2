// The edges of an outage against a server of raw frames (faulty_server.py): the banner (the state
// the panel's banner follows) lifts only once an answer from what the control shows is taken,
// and a controller whose heartbeat register stands still is an outage until it moves again.
#include "machine_process.h"
#include "peer_fixture.h"

#include "protocol/handshake.h"

#include <gtest/gtest.h>

namespace qph::modbus::test {
namespace {

using namespace std::chrono_literals;
using Kind = LinkState::Kind;

const char *const kHeartbeat = "heartbeat = { register = 15, stale_after_ms = 300 }\n";

std::vector<std::string> handshakeNames()
{
    std::vector<std::string> names;
    for (const char *suffix : protocol::HandshakeSuffixes)
        names.push_back(protocol::HandshakeName("M1", suffix));
    return names;
}

// The panel as it runs: the control polls every 200 ms, the banner looks every 10 ms. True once
// `done` holds, at a look; false when `limit` has passed.
bool runPanel(ParameterH &control, std::chrono::milliseconds limit, const std::function<bool()> &done)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    auto nextPoll = std::chrono::steady_clock::now() + 200ms;
    while (std::chrono::steady_clock::now() < until) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= nextPoll) {
            control.Timer_Timer();
            nextPoll += 200ms;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

struct Outage {
    const char *name;
    std::vector<std::string> server;
    std::string project; // added to the controller's table
    bool killed;         // the server is killed and started again on its port
};
const Outage kOutages[] = {
    {"block reads fail", {"--fault", "read-exception", "--exception", "6", "--good", "15", "--bad", "40"}, "", false},
    {"link lost", {}, "", true},
    {"heartbeat stands still", {"--heartbeat", "15", "--still-after", "15", "--still-for", "60"}, kHeartbeat, false},
};

// Four of four presses made as the banner left were refused as decided from values older than a
// failed block read; the first press after the banner must be delivered.
TEST(ModbusOutageEdges, PressAsSoonAsTheBannerLiftsIsTaken)
{
    for (const Outage &outage : kOutages) {
        SCOPED_TRACE(outage.name);
        std::thread([&outage] {
            MachineProcess server(peerScript("faulty_server.py"), outage.server);
            server.start();
            AuditedPanel panel(projectToml(server.port()) + outage.project);
            ASSERT_TRUE(panel.modbus->waitForImages(2s));
            StartedControl page(panel.access);
            ParameterH &control = page.control;
            ASSERT_TRUE((control.state().BitsVS & 8) && !(control.state().BitsZS & 8)) << "request 1 asks for the OK";
            const auto names = handshakeNames();
            const auto banner = [&] { return panel.modbus->shownState(names)->kind != Kind::Up; };

            if (outage.killed)
                server.kill();
            ASSERT_TRUE(runPanel(control, 3s, banner)) << "no outage shown";
            if (outage.killed) {
                ASSERT_TRUE(runPanel(control, 500ms, [&] { return !panel.modbus->channels()[0]->read().ok; }));
                server.start();
            }
            ASSERT_TRUE(runPanel(control, 5s, [&] { return !banner(); })) << "the banner stays";

            page.site.reports.clear();
            control.Antwort1_Click();
            for (const Report &report : page.site.reports)
                ADD_FAILURE() << report.message << ": " << report.description;
            EXPECT_TRUE(within(2s, [&] { return panel.audited("delivered") == 1; }));
            server.stop();
            EXPECT_EQ(server.count("write 6 8"), 1);
            EXPECT_EQ(panel.audited("refused") + panel.audited("unconfirmed"), 0);
        }).join();
    }
}

// A program that halts while its controller still answers: banner, locked keys and a refused
// answer that says why, until the register moves again.
TEST(ModbusOutageEdges, HeartbeatThatStandsStillIsAnOutageUntilItMovesAgain)
{
    std::thread([] {
        // 50 reads a second: still from 0.3 s on for 2.4 s.
        MachineProcess server(peerScript("faulty_server.py"),
                              {"--heartbeat", "15", "--still-after", "15", "--still-for", "120"});
        server.start();
        AuditedPanel panel(projectToml(server.port()) + kHeartbeat);
        ASSERT_TRUE(panel.modbus->waitForImages(2s));
        StartedControl page(panel.access);
        ParameterH &control = page.control;
        const auto names = handshakeNames();
        const auto shown = [&] { return panel.modbus->shownState(names)->kind; };
        EXPECT_EQ(shown(), Kind::Up);

        ASSERT_TRUE(runPanel(control, 2s, [&] { return shown() == Kind::Stale; }));
        EXPECT_EQ(panel.modbus->linkState(names[0])->kind, Kind::Stale) << "the bar shows it as well";
        const std::string controller = "Controller 127.0.0.1:" + std::to_string(server.port());
        EXPECT_EQ(failureOf([&] { readMember(*panel.access, "status"); }).description,
                  controller + ": heartbeat register 15 unchanged for 300 ms");
        page.site.reports.clear();
        control.Antwort1_Click();
        ASSERT_EQ(page.site.reports.size(), 1u);
        EXPECT_EQ(page.site.reports[0].description,
                  controller + ": write to register 6 refused: no current values (heartbeat register 15 unchanged "
                               "for 300 ms)");
        EXPECT_EQ(panel.audited("refused"), 1);

        ASSERT_TRUE(runPanel(control, 5s, [&] { return shown() == Kind::Up; })) << "the outage stays";
        page.site.reports.clear();
        control.Antwort1_Click();
        EXPECT_TRUE(page.site.reports.empty());
        EXPECT_TRUE(within(2s, [&] { return panel.audited("delivered") == 1; }));
        server.stop();
        EXPECT_EQ(server.count("write 6 8"), 1);
        EXPECT_EQ(panel.stats().connects, 1u) << "the link itself stayed";
    }).join();
}

} // namespace
} // namespace qph::modbus::test
