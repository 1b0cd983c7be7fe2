// The panel's trail kept by the trail service, through the client classes a panel links: what
// the lines say, who they name, and a service that is not there.
#include "runtime/audit/hash_chain.h"
#include "runtime/audit/trail_line.h"
#include "trail_service/client/service_trail.h"
#include "service_process.h"

#include "protocol/handshake.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/socket.h>
#include <sys/un.h>

using namespace qph;
using namespace qph::runtime;
using namespace qph::trail_service;

namespace {

// In the trail this variable is split: the lines written for it are expected with machine "M1" and
// key "OK".
const std::string kBitsZs = protocol::HandshakeName("M1", protocol::BitsZSSuffix);

TEST(ServiceTrail, TheServiceWritesThePanelsLinesInItsOwnFormatAndNamesItsOwnOperator)
{
    Service service;
    ASSERT_TRUE(service.process.start()) << service.process.said();
    ServiceTrail trail(service.socket(), "line-3", "/plant/project");
    EXPECT_FALSE(trail.keptByPanel());
    std::vector<std::uint64_t> unconfirmed;
    // The list is filled with sending lines that never got an outcome; a new trail has none.
    ASSERT_TRUE(trail.beginSession("1.0", "/plant/project", "/plant/run", &unconfirmed)) << trail.status().problem;
    EXPECT_TRUE(unconfirmed.empty());
    ASSERT_TRUE(trail.reserve());
    // The first two texts come back below as the sending line's order and state.
    const AnswerShown shown{"Rezept laden", "bereit", "de"};
    // The panel names "mara", but nobody signed in through the service: the line names anyone.
    const auto seq = trail.sending(kBitsZs, Variant(Int16(8)), "mara", &shown);
    // The session start took seq 1, and reserve() writes no line, so the answer is seq 2.
    ASSERT_EQ(seq, std::optional<std::uint64_t>(2)) << trail.status().problem;
    ASSERT_TRUE(trail.record(kBitsZs, Variant(Int16(8)), WriteOutcome::Delivered, {}, "mara", seq));
    // Another's sign-out has no effect; an event of the panel's choosing is refused.
    EXPECT_TRUE(trail.note("sign-out \"mara\" (idle)", "mara"));
    // Unlike the sign-out above, which returns true and is dropped, this one returns false.
    // Neither leaves a line.
    EXPECT_FALSE(trail.note("panel closed", "anyone"));
    // Seq 1 is the session start. The sending line, seq 2, has its outcome already.
    EXPECT_FALSE(trail.record(kBitsZs, Variant(Int16(8)), WriteOutcome::Delivered, {}, "anyone", 1))
        << "an outcome for a line that is no sending one";
    ASSERT_TRUE(trail.endSession());

    const auto lines = service.lines();
    // Start, sending, outcome and end: the count proves that the two notes and the second outcome
    // wrote nothing.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(service.line(0).kind, TrailLine::Kind::SessionStart);
    const TrailLine sent = service.line(1);
    EXPECT_EQ(sent.kind, TrailLine::Kind::Sending);
    EXPECT_EQ(sent.machine, "M1");
    EXPECT_EQ(sent.key, "OK");
    EXPECT_EQ(sent.order, "Rezept laden");
    EXPECT_EQ(sent.state, "bereit");
    EXPECT_EQ(sent.by, "anyone");
    const TrailLine outcome = service.line(2);
    EXPECT_EQ(outcome.outcome, "delivered");
    EXPECT_EQ(outcome.forSeq, seq);
    EXPECT_EQ(outcome.by, "anyone");
    EXPECT_EQ(service.line(3).kind, TrailLine::Kind::SessionEnd);
    // lines() strips the line ends, so they are put back for checkChain(), which reads the trail
    // as a stream.
    std::istringstream file(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\n");
    const ChainCheck chain = checkChain(file);
    // A brokenLine of 0 means that no line broke the chain, as lines count from 1 there.
    EXPECT_EQ(chain.brokenLine, 0u) << chain.why;
    EXPECT_FALSE(chain.startMissing);
    EXPECT_FALSE(chain.endMissing);
}

TEST(ServiceTrail, AServiceThatIsNotThereRefusesTheAnswerUntilItIs)
{
    Service service;
    // The client is built before the service runs, so constructing it must not depend on a
    // connection.
    ServiceTrail trail(service.socket(), "line-3", "/plant/project");
    EXPECT_FALSE(trail.reserve());
    EXPECT_FALSE(trail.sending(kBitsZs, Variant(Int16(8)), "anyone"));
    EXPECT_FALSE(trail.status().reachable);
    EXPECT_NE(trail.status().problem.find(service.socket()), std::string::npos) << trail.status().problem;

    ASSERT_TRUE(service.process.start()) << service.process.said();
    // The same object is used again: the client has to connect anew by itself after a failure.
    ASSERT_TRUE(trail.reserve()) << trail.status().problem;
    // No session was begun, so this is the first line of the trail, and the refused attempt above
    // used up no seq.
    EXPECT_EQ(trail.sending(kBitsZs, Variant(Int16(8)), "anyone"), std::optional<std::uint64_t>(1));
    EXPECT_TRUE(trail.status().reachable);

    // Gone again while the panel runs, and back: the seq goes on.
    service.process.stop();
    // stop() has removed the socket file. If it stayed, start() would find it at once and return
    // before the new service was listening.
    EXPECT_FALSE(trail.sending(kBitsZs, Variant(Int16(4)), "anyone"));
    ASSERT_TRUE(service.process.start()) << service.process.said();
    // The new process has to take the last seq from the trail's file; the failed sending in
    // between leaves no gap.
    EXPECT_EQ(trail.sending(kBitsZs, Variant(Int16(4)), "anyone"), std::optional<std::uint64_t>(2));
}

TEST(ServiceTrail, AnAnswerWhosePanelWasKilledBeforeItsOutcomeIsUnconfirmedAtTheNextStart)
{
    Service service;
    ASSERT_TRUE(service.process.start()) << service.process.said();
    // Declared outside the block because both numbers are needed after the first panel is gone.
    std::optional<std::uint64_t> sent, late;
    {
        // The block ends without endSession(), so the trail stays without an end line, as after a
        // kill.
        ServiceTrail killed(service.socket(), "line-3", "/plant/project");
        ASSERT_TRUE(killed.beginSession("1.0", "/plant/project", "/plant/run"));
        sent = killed.sending(kBitsZs, Variant(Int16(8)), "anyone");
        late = killed.sending(kBitsZs, Variant(Int16(4)), "anyone");
        ASSERT_TRUE(sent && late);
    }
    // The service restarts meanwhile: what waits for its outcome comes from the file.
    ASSERT_EQ(service.process.stop(), 0);
    // With a new process nothing is left in memory, so both open sendings must be found again by
    // reading the file.
    ASSERT_TRUE(service.process.start());
    ServiceTrail next(service.socket(), "line-3", "/plant/project");
    // An outcome that comes late still finds its line.
    ASSERT_TRUE(next.record(kBitsZs, Variant(Int16(4)), WriteOutcome::Delivered, {}, "anyone", late))
        << next.status().problem;
    // The late outcome has to be recorded before beginSession(), which reports what is still open
    // and writes a line for it. In the other order `late` would be in the list too.
    std::vector<std::uint64_t> unconfirmed;
    ASSERT_TRUE(next.beginSession("1.0", "/plant/project", "/plant/run", &unconfirmed));
    EXPECT_EQ(unconfirmed, std::vector<std::uint64_t>{*sent});
    const auto lines = service.lines();
    // Start, two sendings and the late outcome make four lines; the new session adds unconfirmed,
    // end missing and start. line() counts from 0, so index 4 is the fifth line.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(service.line(4).kind, TrailLine::Kind::UnconfirmedAtStart);
    EXPECT_EQ(service.line(4).forSeq, sent);
    EXPECT_EQ(service.line(5).kind, TrailLine::Kind::EndMissing);
    EXPECT_EQ(service.line(6).kind, TrailLine::Kind::SessionStart);
    // An outcome is taken once.
    EXPECT_FALSE(next.record(kBitsZs, Variant(Int16(4)), WriteOutcome::Delivered, {}, "anyone", late));
}

TEST(ServiceTrail, TheServiceTakesTheSocketSystemdPassesIt)
{
    // The shell's `command -v` returns non-zero when the program is not found, and the test is
    // then skipped, not failed.
    if (std::system("command -v systemd-socket-activate >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "systemd-socket-activate is not installed: socket activation cannot be tried here";
    // The listener's own socket is the one the trail goes to; the service is given no --socket.
    Service activated({"sh", "-c", "exec systemd-socket-activate --seqpacket --listen=\"$2\" \"$0\" --state \"$4\" --system-log \"$6\""});
    // start() appends its arguments after the script, so sh sees the program as $0, the socket
    // path as $2, the state folder as $4 and the system log as $6. Changing their order in
    // ServiceProcess::start() breaks this script. The exec keeps the pid that stop() signals.
    ASSERT_TRUE(activated.process.start()) << activated.process.said();
    ServiceTrail trail(activated.socket(), "line-3", "/plant/project");
    // The socket file existing shows just that the listener is up; the service is run when this
    // first connection arrives.
    EXPECT_TRUE(trail.beginSession("1.0", "/plant/project", "/plant/run")) << trail.status().problem << activated.process.said();
    EXPECT_EQ(activated.lastLine().kind, TrailLine::Kind::SessionStart);
}

TEST(ServiceTrail, EveryLineTheServiceWritesIsCopiedToTheSystemLog)
{
    Service service;
    // The test plays the system log: it binds the path that start() hands over with --system-log.
    const int log = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    service.process.systemLog().copy(address.sun_path, sizeof address.sun_path - 1);
    // Bound before the service starts, so that its first copy already has a receiver.
    ASSERT_EQ(::bind(log, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_TRUE(service.process.start()) << service.process.said();
    ServiceTrail trail(service.socket(), "line-3", "/plant/project");
    ASSERT_TRUE(trail.beginSession("1.0", "/plant/project", "/plant/run"));
    ASSERT_TRUE(trail.sending(kBitsZs, Variant(Int16(8)), "anyone"));
    // A copy that never comes makes recv fail after 5 s instead of blocking the test for good.
    const timeval wait{5, 0};
    ::setsockopt(log, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string datagrams;
    // Two lines were written, the session start and the sending, and each recv takes one datagram.
    for (int i = 0; i < 2; ++i) {
        char buffer[4096];
        const ssize_t got = ::recv(log, buffer, sizeof buffer, 0);
        ASSERT_GT(got, 0) << "no copy in the system log";
        // The added line end keeps the two copies apart in the text printed on failure.
        datagrams.append(buffer, static_cast<std::size_t>(got)).push_back('\n');
    }
    ::close(log);
    // Each line whole, with its seq and hash, after the panel's name.
    EXPECT_NE(datagrams.find(": line-3: seq 1 "), std::string::npos) << datagrams;
    EXPECT_NE(datagrams.find(" panel started: version \"1.0\" project \"/plant/project\""), std::string::npos) << datagrams;
    EXPECT_NE(datagrams.find(": line-3: seq 2 "), std::string::npos) << datagrams;
    EXPECT_NE(datagrams.find(" sending write "), std::string::npos) << datagrams;
}

} // namespace
