// An outage is one state from its first failure on (faulty_server.py, raw frames): a controller
// that takes connections and never answers is unreachable from its first unanswered request,
// however often the channel reconnects, and the time shown for it does not move on.
#include "machine_process.h"
#include "peer_fixture.h"

#include <gtest/gtest.h>

#include <iostream>

namespace qph::modbus::test {
namespace {

using namespace std::chrono_literals;

TEST(ModbusOutageState, ControllerThatAcceptsAndNeverAnswersIsOneStateWithAFixedTime)
{
    MachineProcess server(peerScript("faulty_server.py"), {"--fault", "mute", "--good", "5"});
    server.start();
    auto access = openChannels(projectToml(server.port()));
    ASSERT_TRUE(access->waitForImages(2s));
    ModbusChannel &channel = *access->channels()[0];
    const auto beforeFailure = std::chrono::system_clock::now();

    LinkState first;
    ASSERT_TRUE(within(3s, [&] {
        first = channel.linkState();
        return first.kind != LinkState::Kind::Up;
    }));
    int samples = 0, otherKind = 0, otherTime = 0;
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < until) {
        const LinkState now = channel.linkState();
        ++samples;
        otherKind += now.kind != first.kind;
        otherTime += now.since != first.since;
        std::this_thread::sleep_for(5ms);
    }
    const ChannelStats stats = channel.stats();
    server.stop();
    std::cout << "[ outage   ] " << server.count("unanswered") << " requests unanswered, " << stats.connects
              << " connections; " << samples << " samples: " << otherKind << " of another kind, " << otherTime
              << " with another time\n";
    EXPECT_GE(stats.connects, 3u) << "the channel should have tried again meanwhile";
    EXPECT_EQ(first.kind, LinkState::Kind::Unreachable);
    EXPECT_GE(first.since, beforeFailure - 200ms) << "dated from the first failure, not the last good read";
    EXPECT_EQ(otherKind, 0);
    EXPECT_EQ(otherTime, 0);
}

} // namespace
} // namespace qph::modbus::test
