// Frames that arrive outside a request (faulty_server.py, raw frames): every request carries its
// own transaction id, so an unasked copy or an old frame sent again is never taken as the reply
// to the next request; it resets the link, which is counted and reported, and the link's state
// stays up while the values are current.
#include "machine_process.h"
#include "peer_fixture.h"

#include <gtest/gtest.h>

#include <iostream>

namespace qph::modbus::test {
namespace {

using namespace std::chrono_literals;

struct Reports {
    std::mutex mutex;
    std::vector<std::string> lines;
    int mentioning(const std::string &text)
    {
        std::lock_guard lock(mutex);
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string &line) { return line.find(text) != std::string::npos; }));
    }
};

TEST(ModbusUnaskedFrames, AreNeverTakenAsRepliesAndResetTheLink)
{
    const struct {
        const char *fault;
        const char *event;    // the server's line for each unasked frame
        bool answersGoThrough; // false: the link is reset after every reply, no answer is decided anew
    } cases[] = {
        {"copy", "copy", false},    // each read reply followed by a copy with values never published
        {"replay", "replay", true}, // the first read reply sent once more, unasked
    };
    for (const auto &c : cases) {
        MachineProcess server(peerScript("faulty_server.py"), {"--fault", c.fault});
        server.start();
        AuditedPanel panel(projectToml(server.port()));
        auto reports = std::make_shared<Reports>();
        panel.modbus->channels()[0]->reportTo([reports](const std::string &line) {
            std::lock_guard lock(reports->mutex);
            reports->lines.push_back(line);
        });
        ASSERT_TRUE(panel.modbus->waitForImages(2s)) << c.fault;
        ModbusChannel &channel = *panel.modbus->channels()[0];

        int shown = 0, foreign = 0, notUp = 0, answers = 0;
        const auto until = std::chrono::steady_clock::now() + 1200ms;
        auto nextPress = std::chrono::steady_clock::now() + 150ms;
        while (std::chrono::steady_clock::now() < until) {
            failureOf([&] {
                const Int16 status = readMember(*panel.access, "status");
                const std::string designation = toString(panel.access->ReadVariable("parameter<.maschinenbez_1>"));
                ++shown;
                foreign += status != 3 || designation != "M1";
            });
            notUp += channel.linkState().kind != LinkState::Kind::Up;
            if (std::chrono::steady_clock::now() >= nextPress) {
                // An answer decided from what was just read; whatever comes of it, the trail
                // must tell it truly.
                failureOf([&] { panel.write(member("bits_zs"), Variant(Int16(readMember(*panel.access, "bits_zs")))); });
                ++answers;
                nextPress = std::chrono::steady_clock::now() + 150ms;
            }
            std::this_thread::sleep_for(2ms);
        }
        server.stop();
        const ChannelStats stats = panel.stats();
        std::cout << "[ unasked  ] " << c.fault << ": " << server.count(c.event) << " unasked frames; " << shown
                  << " reads answered, " << foreign << " with foreign values; " << stats.invalidReplies
                  << " resets, " << stats.connects << " connections, " << notUp << " samples not up; " << answers
                  << " answers: " << panel.audited("delivered") << " delivered, " << panel.audited("refused")
                  << " refused, " << panel.audited("unconfirmed") << " unconfirmed\n";
        ASSERT_GE(server.count(c.event), 1) << c.fault;
        EXPECT_GT(shown, 0) << c.fault;
        EXPECT_EQ(foreign, 0) << c.fault;
        EXPECT_GE(stats.invalidReplies, 1u) << c.fault;
        EXPECT_GE(stats.connects, stats.invalidReplies) << c.fault << ": each unasked frame resets the link";
        // Each reset is reported: most for bytes that answer no request, one for a reply of another
        // transaction where a copy came while a write was open.
        EXPECT_EQ(reports->mentioning(", link reset ("), int(stats.invalidReplies)) << c.fault;
        EXPECT_GE(reports->mentioning("bytes that answer no request), link reset"), 1) << c.fault;
        // The reconnects come well within the staleness limit: no outage to show.
        EXPECT_EQ(notUp, 0) << c.fault;
        if (c.answersGoThrough)
            EXPECT_GT(panel.audited("delivered"), 0) << c.fault;
        for (const std::string &line : panel.auditLines())
            EXPECT_EQ(line.find("function code"), std::string::npos) << c.fault << ": " << line;
    }
}

} // namespace
} // namespace qph::modbus::test
