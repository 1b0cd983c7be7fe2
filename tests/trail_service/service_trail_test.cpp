// The panel's trail kept by the trail service, through the client classes a panel links: what
// the lines say, who they name, and a service that is not there.
#include "runtime/audit/hash_chain.h"
#include "trail_service/client/service_trail.h"
#include "service_process.h"

#include "protocol/handshake.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace qph;
using namespace qph::runtime;
using namespace qph::trail_service;

namespace {

const std::string kBitsZs = protocol::HandshakeName("M1", protocol::BitsZSSuffix);

TEST(ServiceTrail, TheServiceWritesThePanelsLinesInItsOwnFormatAndNamesItsOwnOperator)
{
    Service service;
    ASSERT_TRUE(service.process.start()) << service.process.said();
    ServiceTrail trail(service.socket(), "line-3", "/plant/project");
    EXPECT_FALSE(trail.keptByPanel());
    std::vector<std::uint64_t> unconfirmed;
    ASSERT_TRUE(trail.beginSession("1.0", "/plant/project", "/plant/run", &unconfirmed)) << trail.status().problem;
    EXPECT_TRUE(unconfirmed.empty());
    ASSERT_TRUE(trail.reserve());
    const AnswerShown shown{"Rezept laden", "bereit", "de"};
    // The panel names "mara", but nobody signed in through the service: the line names anyone.
    const auto seq = trail.sending(kBitsZs, Variant(Int16(8)), "mara", &shown);
    ASSERT_EQ(seq, std::optional<std::uint64_t>(2)) << trail.status().problem;
    ASSERT_TRUE(trail.record(kBitsZs, Variant(Int16(8)), WriteOutcome::Delivered, {}, "mara", seq));
    // Another's sign-out has no effect; an event of the panel's choosing is refused.
    EXPECT_TRUE(trail.note("sign-out \"mara\" (idle)", "mara"));
    EXPECT_FALSE(trail.note("panel closed", "anyone"));
    EXPECT_FALSE(trail.record(kBitsZs, Variant(Int16(8)), WriteOutcome::Delivered, {}, "anyone", 1))
        << "an outcome for a line that is no sending one";
    ASSERT_TRUE(trail.endSession());

    const auto lines = service.lines();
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
    std::istringstream file(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\n");
    const ChainCheck chain = checkChain(file);
    EXPECT_EQ(chain.brokenLine, 0u) << chain.why;
    EXPECT_FALSE(chain.startMissing);
    EXPECT_FALSE(chain.endMissing);
}

TEST(ServiceTrail, AServiceThatIsNotThereRefusesTheAnswerUntilItIs)
{
    Service service;
    ServiceTrail trail(service.socket(), "line-3", "/plant/project");
    EXPECT_FALSE(trail.reserve());
    EXPECT_FALSE(trail.sending(kBitsZs, Variant(Int16(8)), "anyone"));
    EXPECT_FALSE(trail.status().reachable);
    EXPECT_NE(trail.status().problem.find(service.socket()), std::string::npos) << trail.status().problem;

    ASSERT_TRUE(service.process.start()) << service.process.said();
    ASSERT_TRUE(trail.reserve()) << trail.status().problem;
    EXPECT_EQ(trail.sending(kBitsZs, Variant(Int16(8)), "anyone"), std::optional<std::uint64_t>(1));
    EXPECT_TRUE(trail.status().reachable);

    // Gone again while the panel runs, and back: the seq goes on.
    service.process.stop();
    EXPECT_FALSE(trail.sending(kBitsZs, Variant(Int16(4)), "anyone"));
    ASSERT_TRUE(service.process.start()) << service.process.said();
    EXPECT_EQ(trail.sending(kBitsZs, Variant(Int16(4)), "anyone"), std::optional<std::uint64_t>(2));
}

} // namespace
