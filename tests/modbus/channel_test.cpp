// The channel against qph-machine on loopback: a transfer followed, answers delivered exactly
// once, and reads that answer at once while the machine is gone, frozen or back again.
#include "channel_fixture.h"
#include "machine_process.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <iostream>
#include <tuple>

namespace qph::modbus::test {
namespace {

using namespace std::chrono_literals;

// One reading of the three members that tell how far a transfer is. The defaulted comparison lets
// the test drop readings that did not change and compare whole sequences.
struct Seen {
    Int16 order, status, bitsVS;
    friend bool operator==(const Seen &, const Seen &) = default;
};

// Answers the machine's pending OK request as the control does: bits_zs + 8, once.
bool answerOK(VariableAccess &access)
{
    // Bit 8 of bits_vs is the machine's request for an OK, bit 8 of bits_zs the answer. With
    // bits_vs 10 (8 + 2) and bits_zs 0 an answer is due; with bits_zs 8 it was given already and
    // nothing is written.
    Int16 vs = readMember(access, "bits_vs"), zs = readMember(access, "bits_zs");
    if (!(vs & 8) || (zs & 8))
        return false;
    // Bit 8 is known to be clear here, so adding 8 sets it and leaves the other bits as they are:
    // 0 becomes 8, 2 becomes 10.
    Variant word(Int16(zs + 8)), ignored;
    // A write that fails throws, so a caller that gets true may count the answer as confirmed.
    access.WriteVariable(member("bits_zs"), word, ignored);
    return true;
}

// Follows the machine until an OK request is pending (reads that fail count as not yet).
bool okRequestPending(VariableAccess &access)
{
    // Reads throw while the link is down, as just after a restart. Caught here, they only cost a
    // round; let through, they would end the wait and the test.
    return within(5s, [&] {
        try {
            return (readMember(access, "bits_vs") & 8) && !(readMember(access, "bits_zs") & 8);
        } catch (const AutomationError &) {
            return false;
        }
    });
}

TEST(ModbusChannel, FollowsAParameterTransferAndDeliversTheOK)
{
    MachineProcess machine({});
    machine.start();
    auto access = openChannels(projectToml(machine.port()));
    // Waits until the channel has values to answer from, so that the reads below, which nothing
    // catches, do not fail for want of a first block read.
    ASSERT_TRUE(access->waitForImages(2s));
    EXPECT_EQ(toString(access->ReadVariable("parameter<.maschinenbez_1>")), "M1");

    std::vector<Seen> seen;
    int answers = 0;
    ASSERT_TRUE(within(5s, [&] {
        // One burst of reads, as a poll cycle makes them: all from one block read.
        Seen now{readMember(*access, "auftrag"), readMember(*access, "status"), readMember(*access, "bits_vs")};
        const Int16 zs = readMember(*access, "bits_zs");
        // Kept only when it differs from the reading before: the loop runs about every 5 ms, the
        // channel polls every 20 ms, so most readings repeat.
        if (seen.empty() || !(seen.back() == now))
            seen.push_back(now);
        // The same condition as in answerOK, on the values just recorded. That `answers` ends at 1
        // also shows that no later round found the request still open after the write.
        if ((now.bitsVS & 8) && !(zs & 8)) {
            Variant word(Int16(zs + 8)), ignored;
            access->WriteVariable(member("bits_zs"), word, ignored);
            ++answers;
        }
        // The second order's first reading ends the loop, so the list covers one whole transfer
        // and the start of the next.
        return now.order == 2;
    }));
    // Loading, transferring, asking for the OK (yellow), accepted after the answer, then the next
    // transfer.
    const std::vector<Seen> expected = {{1, 1, 0}, {1, 2, 0}, {1, 3, 10}, {1, 4, 0}, {2, 1, 0}};
    // Readings with order 0, from before the first transfer, are dropped, and of equal readings
    // only the first is kept. The order of first appearance is what gets compared.
    std::vector<Seen> distinct;
    for (const Seen &s : seen)
        if (s.order != 0 && std::find(distinct.begin(), distinct.end(), s) == distinct.end())
            distinct.push_back(s);
    EXPECT_EQ(distinct, expected);
    EXPECT_EQ(answers, 1);
    // The machine's output is counted after it has ended, so no later line can change the counts.
    machine.stop();
    EXPECT_EQ(machine.count("M1 answer 1: OK, bits_zs 8"), 1);
    EXPECT_EQ(machine.count("M1 cleared 1"), 1);
    EXPECT_EQ(machine.count("M1 answers 1, unexpected 0"), 1);
}

TEST(ModbusChannel, OutageFailsEveryReadAtOnceAndARestartLosesNoAnswer)
{
    MachineProcess machine({});
    machine.start();
    auto access = openChannels(projectToml(machine.port()));
    // Counts the answers whose write returned without an error; the machine's own count must equal
    // it at the end.
    int confirmed = 0;
    ASSERT_TRUE(okRequestPending(*access));
    ASSERT_TRUE(answerOK(*access));
    ++confirmed;

    machine.kill();
    // Only this beginning is compared, with rfind(..., 0) == 0, since the reason after it can
    // change between the loss of the link and the refused reconnects.
    const std::string unreachable = "Controller 127.0.0.1:" + std::to_string(machine.port()) + " unreachable: ";
    double slowestRead = 0, slowestWrite = 0;
    int failed = 0;
    // Just after the kill the channel may still answer from its last block read. Once one read has
    // failed, no later one may succeed until the machine is back.
    bool outageSeen = false;
    // Long enough for several reconnects to fail: with the back-off of 20 ms doubling to 200 ms
    // they come about 20, 60, 140, 300 and 500 ms after the loss.
    const auto until = std::chrono::steady_clock::now() + 600ms;
    while (std::chrono::steady_clock::now() < until) {
        for (const char *name : {"apparat", "auftrag", "status", "button1", "button2", "bits_vs", "bits_zs"}) {
            ErrorInfo error;
            // failureOf lies inside timed, so a read that throws is measured like one that
            // succeeds.
            slowestRead = std::max(slowestRead, timed([&] { error = failureOf([&] { readMember(*access, name); }); }));
            if (error.number == 0) {
                EXPECT_FALSE(outageSeen) << "a read succeeded after the outage was seen";
                continue;
            }
            outageSeen = true;
            ++failed;
            EXPECT_EQ(error.number, err::Unspecified);
            EXPECT_EQ(error.source, "ModbusChannel");
            EXPECT_EQ(error.description.rfind(unreachable, 0), 0u) << error.description;
        }
        ErrorInfo error;
        Variant word(Int16(8)), ignored;
        slowestWrite = std::max(slowestWrite, timed([&] {
            error = failureOf([&] { access->WriteVariable(member("bits_zs"), word, ignored); });
        }));
        // Before a read has shown the outage, the write may be the first to meet the dead link and
        // fail with another text, so its message is compared only afterwards.
        if (outageSeen) {
            EXPECT_EQ(error.description.rfind(unreachable, 0), 0u) << error.description;
        }
        std::this_thread::sleep_for(2ms);
    }
    std::cout << "[ outage   ] " << failed << " failed reads, slowest read " << slowestRead << " ms, slowest write "
              << slowestWrite << " ms\n";
    EXPECT_TRUE(outageSeen);
    // No read waits for the network: well below the 100 ms response timeout.
    EXPECT_LT(slowestRead, 50);

    // The channel was opened for one port, so the restarted machine must listen on the same one
    // for the reconnect to find it.
    machine.start();
    ASSERT_TRUE(okRequestPending(*access)) << "the channel does not resume after the restart";
    ASSERT_TRUE(answerOK(*access));
    ++confirmed;
    machine.stop();
    // Both runs together received exactly the confirmed answers; none of the failed writes.
    EXPECT_EQ(machine.count(": OK, bits_zs 8"), confirmed);
    EXPECT_EQ(machine.count("unexpected answer"), 0);
    const ChannelStats stats = access->channels()[0]->stats();
    EXPECT_EQ(stats.writesConfirmed, std::uint64_t(confirmed));
    // One connect before the kill and at least one after the restart.
    EXPECT_GE(stats.connects, 2u);
}

// Here the connection stays open and only the answers stop, so the channel learns of it by its
// response timeout, not by a refused or closed connection.
TEST(ModbusChannel, FrozenMachineTimesOutWithoutHoldingUpReads)
{
    MachineProcess machine({});
    machine.start();
    auto access = openChannels(projectToml(machine.port()));
    ASSERT_TRUE(access->waitForImages(2s));
    machine.pause();
    double slowest = 0;
    ErrorInfo error;
    // The pause of 1 ms instead of the usual 5 puts reads close together, so that some fall into
    // the time the channel waits for the answer, where a read that blocked would show.
    ASSERT_TRUE(within(2s, [&] {
        slowest = std::max(slowest, timed([&] { error = failureOf([&] { readMember(*access, "status"); }); }));
        return error.number != 0;
    }, 1ms));
    std::cout << "[ frozen   ] " << error.description << ", slowest read " << slowest << " ms\n";
    // The response timeout of 100 ms runs out well before the staleness limit of 1000 ms, so this
    // is the error expected first.
    EXPECT_NE(error.description.find("no response within 100 ms"), std::string::npos) << error.description;
    EXPECT_LT(slowest, 50);
    machine.resume();
    EXPECT_TRUE(within(3s, [&] { return failureOf([&] { readMember(*access, "status"); }).number == 0; }));
}

TEST(ModbusChannel, WriteToAFrozenMachineFailsWithinItsBound)
{
    MachineProcess machine({});
    machine.start();
    auto access = openChannels(projectToml(machine.port()));
    ASSERT_TRUE(access->waitForImages(2s));
    machine.pause();
    ErrorInfo error;
    Variant caption(Int16(1)), ignored;
    const double took = timed([&] { error = failureOf([&] { access->WriteVariable(member("button1"), caption, ignored); }); });
    std::cout << "[ frozen   ] write failed after " << took << " ms: " << error.description << "\n";
    EXPECT_EQ(error.source, "ModbusChannel");
    // Only the controller's name is checked: whether the write's own limit or the response timeout
    // ends the write first decides the rest of the text.
    EXPECT_EQ(error.description.rfind("Controller 127.0.0.1:" + std::to_string(machine.port()), 0), 0u);
    // The write timeout (300 ms) and, for a request already sent, twice the response timeout.
    EXPECT_LT(took, 300 + 2 * 100 + 50);
    machine.resume();
}

// The appended keys follow the [[modbus.controllers]] header, so in TOML they belong to that
// controller and do not clash with the same keys in [modbus]. The 300 ms in the expected error
// shows that the controller's value is the one in force.
TEST(ModbusChannel, ValueOlderThanTheStalenessLimitIsNotAnswered)
{
    MachineProcess machine({});
    machine.start();
    // A response timeout far above the limit: the frozen machine holds the block read, and the
    // image ages while it waits.
    auto access = openChannels(projectToml(machine.port(),
                                           "", 1) + "response_timeout_ms = 3000\nwrite_timeout_ms = 4000\n"
                                                    "stale_after_ms = 300\n");
    ASSERT_TRUE(access->waitForImages(2s));
    machine.pause();
    ErrorInfo error;
    // The 2 s end before the response timeout of 3 s, so the error caught here comes from the
    // value's age and not from the unanswered request.
    ASSERT_TRUE(within(2s, [&] {
        error = failureOf([&] { readMember(*access, "status"); });
        return error.number != 0;
    }));
    EXPECT_EQ(error.description, "Controller 127.0.0.1:" + std::to_string(machine.port()) + ": value older than 300 ms");
    machine.resume();
    EXPECT_TRUE(within(2s, [&] { return failureOf([&] { readMember(*access, "status"); }).number == 0; }));
}

// A listener that never accepts, with its queue full: a further connect gets no answer.
struct ListenerThatNeverAccepts {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The port is left 0, so the system picks a free one at bind; getsockname then writes it back
    // here for the fillers and for port().
    sockaddr_in address{};
    std::vector<int> fillers;
    ListenerThatNeverAccepts()
    {
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        // A backlog of 0 keeps the queue as short as the system allows, so a few connections fill
        // it.
        EXPECT_EQ(listen(listener, 0), 0);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        for (int i = 0; i < 3; ++i) {
            // Non-blocking, because a connect that finds the queue full would otherwise hold up
            // the constructor. The result is ignored: these connects may well stay unfinished.
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
            // The descriptors stay open until the destructor, since a closed filler could free its
            // place in the queue.
            fillers.push_back(fd);
        }
        // Gives the fillers time to take their places before the channel under test tries to
        // connect.
        std::this_thread::sleep_for(50ms);
    }
    ~ListenerThatNeverAccepts()
    {
        for (int fd : fillers)
            close(fd);
        close(listener);
    }
    int port() const { return ntohs(address.sin_port); }
};

TEST(ModbusChannel, ConnectThatTimesOutIsReportedAsATimeout)
{
    ListenerThatNeverAccepts peer;
    auto access = openChannels(projectToml(peer.port()));
    ErrorInfo error;
    // Reads before the first timeout may fail with another text, so the loop goes on until the
    // message names a time limit.
    EXPECT_TRUE(within(2s, [&] {
        error = failureOf([&] { readMember(*access, "status"); });
        return error.description.find("within") != std::string::npos;
    }));
    EXPECT_EQ(error.description,
              "Controller 127.0.0.1:" + std::to_string(peer.port()) + " unreachable: no connection within 100 ms");
}

// Closing the channels while a connect waits for its long timeout ends that wait at once. The
// bound only catches a hang; the time itself is bench/panel_end.sh's.
TEST(ModbusChannel, ClosingEndsAConnectStillWaiting)
{
    ListenerThatNeverAccepts peer;
    // Appended after the controller's table, the key sets this controller's timeout: 30 s, far
    // beyond the 10 s bound below, so a close that waited for the connect would miss the bound.
    auto access = openChannels(projectToml(peer.port()) + "connect_timeout_ms = 30000\n");
    std::this_thread::sleep_for(100ms); // the connect is under way
    // `access` holds the only reference, so the reset destroys the channels. It runs in a thread
    // of its own so that the test can time it; after a failure the future's destructor still waits
    // for that thread to finish.
    auto closed = std::async(std::launch::async, [&] { access.reset(); });
    EXPECT_EQ(closed.wait_for(10s), std::future_status::ready) << "closing waited for the connect's timeout";
}

TEST(ModbusChannel, NoControllerFailsReadsAndWritesAtOnce)
{
    // Nothing listens on this port, so the system refuses the connect at once and the 100 ms
    // connect timeout plays no part.
    const int port = unusedPort();
    auto access = openChannels(projectToml(port));
    // Time for the first attempt to fail, so that the read and the write find its reason,
    // "Connection refused", on record.
    std::this_thread::sleep_for(50ms);
    ErrorInfo read, write;
    double readTime = timed([&] { read = failureOf([&] { readMember(*access, "status"); }); });
    Variant word(Int16(8)), ignored;
    double writeTime = timed([&] { write = failureOf([&] { access->WriteVariable(member("bits_zs"), word, ignored); }); });
    const std::string expected = "Controller 127.0.0.1:" + std::to_string(port) + " unreachable: Connection refused";
    EXPECT_EQ(read.description, expected);
    EXPECT_EQ(write.description, expected);
    EXPECT_EQ(write.source, "ModbusChannel");
    EXPECT_LT(readTime, 50);
    EXPECT_LT(writeTime, 50);
}

TEST(ModbusChannel, ReconnectsWithBackOff)
{
    // From 20 ms doubling to 200 ms: attempts at 0, 20, 60, 140, 300, 500, 700 and 900 ms, where
    // a retry at every 20 ms poll would make 50.
    auto access = openChannels(projectToml(unusedPort()));
    std::this_thread::sleep_for(1000ms);
    const std::uint64_t attempts = access->channels()[0]->stats().connectFailures;
    std::cout << "[ back-off ] " << attempts << " connection attempts in one second\n";
    // Eight attempts are expected; the bounds leave room for a slow test computer, yet 50 attempts
    // without back-off would be far above 12.
    EXPECT_GE(attempts, 5u);
    EXPECT_LE(attempts, 12u);
}

TEST(ModbusChannel, UnitTheControllerDoesNotServeIsAClearErrorOnALiveLink)
{
    MachineProcess machine({});
    machine.start();
    // The channel asks for unit 7, which the machine does not serve. It gets an error reply over a
    // working connection, so the message says "block read failed" and not "unreachable".
    auto access = openChannels(projectToml(machine.port(), "", 7));
    ErrorInfo error;
    ASSERT_TRUE(within(2s, [&] {
        error = failureOf([&] { readMember(*access, "status"); });
        return error.description.find("block read failed") != std::string::npos;
    }));
    EXPECT_EQ(error.description, "Controller 127.0.0.1:" + std::to_string(machine.port()) +
                                     " unit 7: block read failed: Target device failed to respond");
    // Still the first connection: an error reply must not make the channel drop the link and
    // connect again.
    EXPECT_EQ(access->channels()[0]->stats().connects, 1u);
}

TEST(ModbusChannel, WriteOfAValueThatDoesNotFitNeverReachesTheController)
{
    MachineProcess machine({});
    machine.start();
    auto access = openChannels(projectToml(machine.port()));
    ASSERT_TRUE(access->waitForImages(2s));
    // 40000 is above 32767, the most an Int16 holds. The name has 10 characters, and the
    // designation's four registers of 16 bits take 8.
    Variant big(Int32(40000)), longName("M123456789"), ignored;
    EXPECT_EQ(failureOf([&] { access->WriteVariable(member("bits_zs"), big, ignored); }).number, err::Overflow);
    EXPECT_EQ(failureOf([&] { access->WriteVariable("parameter<.maschinenbez_1>", longName, ignored); }).number,
              err::InvalidCall);
    EXPECT_EQ(failureOf([&] { access->ReadVariable("parameter<.unknown>"); }).description,
              "Variable \"parameter<.unknown>\" is not mapped to a Modbus controller");
    // Neither counter moved, so both values were turned down before they became a write to the
    // controller.
    EXPECT_EQ(access->channels()[0]->stats().writesConfirmed + access->channels()[0]->stats().writesFailed, 0u);
}

} // namespace
} // namespace qph::modbus::test

namespace qph::modbus::test {
namespace {

TEST(ModbusChannel, LinkStateTellsWhenTheValuesStoppedBeingCurrent)
{
    using Kind = LinkState::Kind;
    MachineProcess machine({});
    machine.start();
    // The frozen machine holds the block read far beyond the staleness limit, so it turns stale
    // before it turns unreachable.
    auto access = openChannels(projectToml(machine.port()) +
                               "response_timeout_ms = 3000\nwrite_timeout_ms = 4000\nstale_after_ms = 300\n");
    ASSERT_TRUE(access->waitForImages(2s));
    EXPECT_FALSE(access->linkState("parameter<.maschinenanzahl>")) << "a name on no controller has no link";
    // Asks anew on each call. The result may be dereferenced because this member is mapped to a
    // controller; for a name that is not, it is empty.
    auto state = [&] { return *access->linkState(member("apparat")); };
    EXPECT_EQ(state().kind, Kind::Up);

    // Taken from the system clock, as `since` is, so that the two can be compared.
    const auto paused = std::chrono::system_clock::now();
    machine.pause();
    // The link must turn stale after about 300 ms; the response timeout of 3 s lies beyond this
    // wait, so Unreachable cannot come first.
    ASSERT_TRUE(within(2s, [&] { return state().kind == Kind::Stale; }));
    EXPECT_LE(state().since, paused) << "stale since the last block read, before the pause";
    machine.resume();
    ASSERT_TRUE(within(2s, [&] { return state().kind == Kind::Up; }));

    const auto killed = std::chrono::system_clock::now();
    machine.kill();
    ASSERT_TRUE(within(2s, [&] { return state().kind == Kind::Unreachable; }));
    const auto lost = state().since;
    // The loss is dated after the kill, so `since` was set anew and does not carry over the time
    // of the stale phase.
    EXPECT_GE(lost, killed);
    // Reconnects keep failing meanwhile; the time the link was lost stays.
    std::this_thread::sleep_for(300ms);
    // In these 300 ms several reconnects fail. Were `since` set again by each of them, it would
    // differ from `lost`, and the outage would look shorter than it is.
    EXPECT_EQ(state().kind, Kind::Unreachable);
    EXPECT_EQ(state().since, lost);

    machine.start();
    EXPECT_TRUE(within(3s, [&] { return state().kind == Kind::Up; }));
}

} // namespace
} // namespace qph::modbus::test
