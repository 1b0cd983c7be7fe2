// The trail service sends the trails it keeps to the plant store with the panels' own accounts,
// as its settings name them: a real PostgreSQL and the service started on sockets of the test's own.
#include "audit_review/forwarding.h"
#include "plant_store/plant_store_fixture.h"

#include "plant_store/store_conditions.h"
#include "trail_service/client/service_store_conditions.h"
#include "trail_service/service_process.h"

#include <sys/stat.h>

namespace qph::test {
namespace {

using namespace std::chrono_literals;
using trail_service::ServiceTrail;

const std::string kBitsZs = "Ch1.M1_T_rezept<.mM1_mw_ph_bits_zs>";

// One operator answer through the service: reserved, its sending line, its outcome.
void answerThrough(ServiceTrail &trail, int n)
{
    ASSERT_TRUE(trail.reserve()) << "answer " << n << ": " << trail.status().problem;
    const auto seq = trail.sending(kBitsZs, Variant(Int16(8)), "mara");
    ASSERT_TRUE(seq) << "answer " << n << ": " << trail.status().problem;
    ASSERT_TRUE(trail.record(kBitsZs, Variant(Int16(8)), runtime::WriteOutcome::Delivered, {}, "mara", seq))
        << "answer " << n << ": " << trail.status().problem;
}

class ServiceForwardingTest : public PlantStoreTest {
protected:
    void SetUp() override
    {
        PlantStoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const std::string settings = service.dir.write(
            "plant-store.conf", "# the panels this service sends\n\"" + std::string(kPanelA) + "\"  " +
                                    server->conninfo("panel_a") + "\n");
        service.process.setOptions({"--plant-store-config", settings});
        ASSERT_TRUE(service.process.start()) << service.process.said();
    }

    // The lines of the service's trail of `panel` with a seq, as (seq, line).
    std::vector<std::vector<std::string>> serviceLines(const std::string &panel) const
    {
        std::vector<std::vector<std::string>> lines;
        for (const std::string &line : service.lines(panel))
            if (const auto fields = runtime::parseTrailLine(line); fields && fields->seq)
                lines.push_back({std::to_string(*fields->seq), line});
        return lines;
    }

    // The store holds the service's trail of panel A whole, and the panel hears so.
    void expectAllStored(ServiceTrail &trail)
    {
        const auto kept = serviceLines(kPanelA);
        ASSERT_FALSE(kept.empty());
        EXPECT_TRUE(eventually([&] { return storedLines(kPanelA).size() >= kept.size(); }))
            << storedLines(kPanelA).size() << " of " << kept.size() << " stored";
        EXPECT_EQ(storedLines(kPanelA), kept);
        ASSERT_TRUE(eventually([&] {
            return trail.refreshPlantStore() && trail.status().plantStore &&
                   trail.status().plantStore->storedSeq == kept.size();
        })) << trail.status().problem;
        EXPECT_EQ(trail.status().plantStore->behind, 0u);
        EXPECT_EQ(trail.status().plantStore->problem, "");
        EXPECT_EQ(trail.status().plantStore->fork, "");
    }

    Service service;
};

TEST_F(ServiceForwardingTest, AnswersReachTheStoreOnceInOrderAcrossAServerKillAndAServiceRestart)
{
    ServiceTrail trail(service.socket(), kPanelA, "/plant/project");
    ASSERT_TRUE(trail.beginSession("1.0", "/plant/project", "/plant/run")) << trail.status().problem;
    auto conditions = std::make_shared<runtime::StandingConditions>();
    for (int n = 1; n <= 100; ++n) {
        answerThrough(trail, n);
        if (HasFatalFailure())
            return;
        if (n == 30)
            server->stop(PostgresServer::Stop::Immediate);
        if (n == 40) {
            // The panel hears that lines wait, and why, with the same conditions as its own forwarder's.
            ASSERT_TRUE(eventually([&] {
                return trail.refreshPlantStore() && trail.status().plantStore &&
                       !trail.status().plantStore->problem.empty() && trail.status().plantStore->behind > 0;
            }));
            trail_service::showPlantStore(*conditions, trail.status());
            ASSERT_EQ(conditions->current().size(), 1u);
            EXPECT_EQ(conditions->current().front().textId, "@Panel.PlantStoreBehind");
        }
        if (n == 50) {
            EXPECT_EQ(service.process.stop(), 0) << service.process.said();
            ASSERT_TRUE(service.process.start()) << service.process.said();
        }
        if (n == 70)
            server->start();
    }
    ASSERT_TRUE(trail.endSession()) << trail.status().problem;
    expectAllStored(trail);
    trail_service::showPlantStore(*conditions, trail.status());
    EXPECT_TRUE(conditions->current().empty());
}

// Lines kept while the store was out of reach go out when the service starts again, before any
// panel connects.
TEST_F(ServiceForwardingTest, WhatWaitedGoesOutWhenTheServiceStartsAgainWithoutAPanel)
{
    server->stop(PostgresServer::Stop::Immediate);
    {
        ServiceTrail trail(service.socket(), kPanelA, "/plant/project");
        ASSERT_TRUE(trail.beginSession("1.0", "/plant/project", "/plant/run")) << trail.status().problem;
        for (int n = 1; n <= 10; ++n)
            answerThrough(trail, n);
        ASSERT_TRUE(trail.endSession());
    }
    EXPECT_EQ(service.process.stop(), 0);
    server->start();
    ASSERT_TRUE(service.process.start()) << service.process.said();
    const auto kept = serviceLines(kPanelA);
    EXPECT_TRUE(eventually([&] { return storedLines(kPanelA).size() >= kept.size(); }));
    EXPECT_EQ(storedLines(kPanelA), kept);
}

TEST_F(ServiceForwardingTest, APanelTheSettingsDoNotNameIsKeptNotSentAndHearsSo)
{
    const std::string unnamed = "hostC/plant";
    ServiceTrail other(service.socket(), unnamed, "/plant/other");
    ServiceTrail trail(service.socket(), kPanelA, "/plant/project");
    for (ServiceTrail *panel : {&other, &trail}) {
        ASSERT_TRUE(panel->beginSession("1.0", "/plant/x", "/plant/run")) << panel->status().problem;
        answerThrough(*panel, 1);
        ASSERT_TRUE(panel->endSession());
    }
    expectAllStored(trail);
    EXPECT_EQ(service.lines(unnamed).size(), 4u);
    EXPECT_TRUE(storedLines(unnamed).empty());
    EXPECT_EQ(other.status().plantStore, std::nullopt);
    EXPECT_NE(other.status().plantStoreNote.find("name no panel \"hostC/plant\""), std::string::npos)
        << other.status().plantStoreNote;
    EXPECT_NE(service.process.said().find("name no panel \"hostC/plant\""), std::string::npos) << service.process.said();
    // What a forwarder of this panel once set does not stand on its bar.
    runtime::StandingConditions conditions;
    conditions.set({plant_store::kBehindKey, "@Panel.PlantStoreBehind", "%1 lines", {"3"}});
    trail_service::showPlantStore(conditions, other.status());
    EXPECT_TRUE(conditions.current().empty());
}

// Settings that would put a secret in a file or leave the service's connections to whoever
// writes it: the service does not start, and says which line and why.
TEST(ServiceStoreSettings, SettingsTheServiceCannotTrustStopItNamingTheLine)
{
    struct Case {
        const char *what;
        std::string text;
        mode_t mode;
        const char *said;
    } cases[] = {
        {"a password", "\"p\" host=/run/db user=p password=secret\n", 0644, "plant-store.conf:1: a password stands"},
        {"a password in a URI", "# the store\n\n\"p\" postgresql://p:secret@db/plant\n", 0644,
         "plant-store.conf:3: a password stands"},
        {"no connection string", "\"p\" host='/run/db\n", 0644, "plant-store.conf:1: no libpq connection string"},
        {"a name without quotes", "p host=/run/db\n", 0644, "plant-store.conf:1: a line starts with the panel's name"},
        {"a panel twice", "\"p\" host=a\n\"p\" host=b\n", 0644, "plant-store.conf:2: panel \"p\" is named twice"},
        {"a file others may write", "\"p\" host=/run/db user=p\n", 0666, "no other may write it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Service service;
        const std::string settings = service.dir.write("plant-store.conf", c.text);
        ASSERT_EQ(::chmod(settings.c_str(), c.mode), 0);
        service.process.setOptions({"--plant-store-config", settings});
        EXPECT_FALSE(service.process.start());
        EXPECT_NE(service.process.said().find(c.said), std::string::npos) << service.process.said();
    }
}

} // namespace
} // namespace qph::test
