#include "plant_store/plant_store_fixture.h"

#include "plant_store/forwarder.h"
#include "plant_store/store_conditions.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qph::test {
namespace {

using namespace std::chrono_literals;
using plant_store::Forwarder;
using plant_store::ForwarderStatus;

// Waits for `done` (checked every 20 ms) at most `limit`; whether it came.
bool eventually(const std::function<bool()> &done, std::chrono::seconds limit = 60s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class ForwarderTest : public PlantStoreTest {
protected:
    Forwarder::Settings settings(const std::string &panel, const std::string &conninfo)
    {
        Forwarder::Settings s;
        s.conninfo = conninfo;
        s.panel = panel;
        s.folder = runFolder();
        s.timeout = 2s;
        s.retry = 100ms;
        s.reread = 200ms;
        s.changed = [conditions = conditions](const ForwarderStatus &status) {
            plant_store::showStatus(*conditions, status);
        };
        return s;
    }
    std::unique_ptr<Forwarder> forwarder(const std::string &panel = kPanelA)
    {
        return std::make_unique<Forwarder>(settings(panel, server->conninfo(panel == kPanelA ? "panel_a" : "panel_b")));
    }
    std::unique_ptr<runtime::AuditTrail> openTrail(Forwarder *wake)
    {
        auto trail = std::make_unique<runtime::AuditTrail>(runFolder(), "audit.log");
        if (wake != nullptr)
            trail->afterEachLine([wake] { wake->wake(); });
        EXPECT_TRUE(trail->beginSession("1.0.1", "/plant/project", run.str()));
        return trail;
    }
    // The store holds the local trail whole: every line once, in order.
    void expectAllStored(const Forwarder &forwarding)
    {
        const auto local = localLines();
        ASSERT_FALSE(local.empty());
        EXPECT_TRUE(eventually([&] { return forwarding.status().storedSeq == local.size(); }))
            << "stored up to seq " << forwarding.status().storedSeq << " of " << local.size() << ": "
            << forwarding.status().problem;
        EXPECT_EQ(storedLines(kPanelA), local);
        EXPECT_EQ(forwarding.status().behind, 0u);
    }

    std::shared_ptr<runtime::StandingConditions> conditions = std::make_shared<runtime::StandingConditions>();
};

TEST_F(ForwarderTest, AnswersWhileTheServerIsKilledAndStartedAgainAreStoredOnceInOrder)
{
    auto forwarding = forwarder();
    auto trail = openTrail(forwarding.get());
    for (int n = 1; n <= 100; ++n) {
        answer(*trail, n);
        if (n == 40)
            server->stop(PostgresServer::Stop::Immediate);
        if (n == 70)
            server->start();
    }
    ASSERT_TRUE(trail->endSession());
    expectAllStored(*forwarding);
    EXPECT_TRUE(conditions->current().empty());
}

// The panel ends without its end line (killed), its forwarder with it, and starts again while
// the server is down: what the first forwarder sent is not sent twice, nothing is left out.
TEST_F(ForwarderTest, APanelRestartedWhileTheServerIsDownLosesAndDoublesNothing)
{
    auto forwarding = forwarder();
    auto trail = openTrail(forwarding.get());
    for (int n = 1; n <= 100; ++n) {
        answer(*trail, n);
        if (n == 30)
            server->stop(PostgresServer::Stop::Immediate);
        if (n == 50) {
            trail.reset();
            forwarding.reset();
            forwarding = forwarder();
            trail = openTrail(forwarding.get());
        }
        if (n == 60)
            server->start();
        if (n == 80) {
            forwarding = forwarder();
            trail->afterEachLine([wake = forwarding.get()] { wake->wake(); });
        }
    }
    ASSERT_TRUE(trail->endSession());
    expectAllStored(*forwarding);
    const auto stored = storedLines(kPanelA);
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const auto &row) {
        return row.at(1).find("the last session ended without a sign-out/end") != std::string::npos;
    }));
}

// A forwarder started on a trail that was written while no store was configured sends it all.
TEST_F(ForwarderTest, ATrailWrittenBeforeTheStoreWasNamedGoesOutWhole)
{
    {
        auto trail = openTrail(nullptr);
        for (int n = 1; n <= 5; ++n)
            answer(*trail, n);
    }
    auto forwarding = forwarder();
    expectAllStored(*forwarding);
}

// What the store holds under this panel's seqs differs from the local trail: a fork, reported
// and never overwritten; the panel sends nothing more.
TEST_F(ForwarderTest, AStoreThatHoldsOtherLinesUnderThePanelsSeqsIsAForkNeverOverwritten)
{
    struct Case {
        const char *what;
        int storedSeq; // the store's last line of the panel, another than the local trail's
        const char *problem;
    } cases[] = {
        {"another line", 3, "the store holds another line under seq 3 than the local trail"},
        {"lines the trail does not have", 40, "the store holds this panel's lines up to seq 40, the local trail only up to seq 11"},
    };
    {
        auto trail = openTrail(nullptr);
        for (int n = 1; n <= 5; ++n)
            answer(*trail, n);
    }
    for (const Case &c : cases) {
        query(server->conninfo(), "TRUNCATE qph_audit.trail_lines");
        const std::string forged = "INSERT INTO qph_audit.trail_lines (panel, seq, line_time, kind, record, hash, line) "
                                   "VALUES ('hostA/plant', " + std::to_string(c.storedSeq) +
                                   ", 't', 'write', 'r', repeat('0', 64), 'forged')";
        query(server->conninfo(), forged);
        auto forwarding = forwarder();
        ASSERT_TRUE(eventually([&] { return !forwarding->status().fork.empty(); })) << c.what;
        EXPECT_EQ(forwarding->status().fork, c.problem);
        EXPECT_EQ(storedLines(kPanelA), (std::vector<std::vector<std::string>>{{std::to_string(c.storedSeq), "forged"}}))
            << c.what;
        const auto shown = conditions->current();
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].textId, "@Panel.PlantStoreFork");
        EXPECT_EQ(shown[0].arguments, std::vector<std::string>{c.problem});
    }
}

// Another writer gets a row in under the panel's next seq while the forwarder is connected: a
// fork, found when the forwarder's own line meets it, and the row stays as it is.
TEST_F(ForwarderTest, ARowThatAppearsUnderTheNextSeqWithAnotherLineIsAFork)
{
    auto forwarding = forwarder();
    auto trail = openTrail(forwarding.get());
    answer(*trail, 1);
    ASSERT_TRUE(eventually([&] { return forwarding->status().storedSeq == 3; })) << forwarding->status().problem;
    query(server->conninfo(), "INSERT INTO qph_audit.trail_lines (panel, seq, line_time, kind, record, hash, line) "
                              "VALUES ('hostA/plant', 4, 't', 'sign-in', 'r', repeat('0', 64), 'forged')");
    ASSERT_TRUE(trail->note("sign-in \"mara\"", "mara"));
    answer(*trail, 2);
    ASSERT_TRUE(eventually([&] { return !forwarding->status().fork.empty(); }));
    EXPECT_EQ(forwarding->status().fork, "the store holds another line under seq 4 than the local trail");
    const auto stored = storedLines(kPanelA);
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored.back().back(), "forged");
}

// Two forwarders of one trail (the panel's and the trail service's, say) meet each other's rows:
// the same line under the same seq is stored once, and neither calls it a fork.
TEST_F(ForwarderTest, TwoForwardersOfOneTrailStoreEachLineOnce)
{
    auto first = forwarder();
    auto second = forwarder();
    auto trail = openTrail(nullptr);
    trail->afterEachLine([&] {
        first->wake();
        second->wake();
    });
    for (int n = 1; n <= 100; ++n)
        answer(*trail, n);
    expectAllStored(*first);
    expectAllStored(*second);
    EXPECT_EQ(first->status().fork, "");
    EXPECT_EQ(second->status().fork, "");
}

TEST_F(ForwarderTest, APanelCannotStoreLinesUnderAnotherPanelsName)
{
    {
        auto trail = openTrail(nullptr);
        answer(*trail, 1);
    }
    Forwarder forwarding(settings(kPanelB, server->conninfo("panel_a")));
    ASSERT_TRUE(eventually([&] { return !forwarding.status().problem.empty(); }));
    EXPECT_NE(forwarding.status().problem.find("row-level security"), std::string::npos) << forwarding.status().problem;
    EXPECT_EQ(forwarding.status().behind, 3u);
    EXPECT_TRUE(storedLines(kPanelB).empty());
    EXPECT_TRUE(storedLines(kPanelA).empty());
}

// A Unix socket of the test's own where the server's would be: it takes connections and never
// says a word.
class SilentServer {
public:
    SilentServer() : socket_(place_.path() / ".s.PGSQL.5432")
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd_, 64) != 0)
            throw std::runtime_error("cannot listen on " + socket_.string());
    }
    ~SilentServer() { end(); }
    void end()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        std::filesystem::remove(socket_);
    }
    const std::filesystem::path &socket() const { return socket_; }
    std::string folder() const { return place_.str(); }
    // panel_a's connection to it, with `more` settings.
    std::string conninfo(const std::string &more = {}) const
    {
        return "host=" + place_.str() + " port=5432 user=panel_a dbname=plant" + more;
    }

private:
    TempDir place_;
    std::filesystem::path socket_;
    int fd_ = -1;
};

TEST_F(ForwarderTest, LinesWaitForAServerThatNeverAnswersAndGoOutOnceItDoes)
{
    SilentServer silent;
    auto settingsForSilent = settings(kPanelA, silent.conninfo());
    settingsForSilent.timeout = 500ms;
    Forwarder forwarding(settingsForSilent);
    auto trail = openTrail(&forwarding);
    for (int n = 1; n <= 20; ++n)
        answer(*trail, n);
    ASSERT_TRUE(eventually([&] { return forwarding.status().problem.find("did not") != std::string::npos; }))
        << forwarding.status().problem;
    EXPECT_EQ(forwarding.status().behind, 41u);
    const auto shown = conditions->current();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].textId, "@Panel.PlantStoreBehind");
    EXPECT_EQ(shown[0].arguments.at(0), "41");
    EXPECT_EQ(shown[0].arguments.at(1), localLines().at(0).at(1).substr(6, 29));

    // The server comes back where the silent one was.
    silent.end();
    std::filesystem::create_symlink(server->socketFolder() / ".s.PGSQL.5432", silent.socket());
    expectAllStored(forwarding);
    EXPECT_TRUE(eventually([&] { return conditions->current().empty(); }));
}

// A silent host first in a multi-host string costs its own turn only: the next host takes the
// lines, and a standby there would be passed over for the primary (target_session_attrs).
TEST_F(ForwarderTest, AHostThatNeverAnswersCostsOnlyItsOwnTurn)
{
    SilentServer silent;
    PostgresServer standby({.standbyOf = server.get()});
    auto trail = openTrail(nullptr);
    for (int n = 1; n <= 5; ++n)
        answer(*trail, n);
    auto multiHost = settings(kPanelA, "host=" + silent.folder() + "," + standby.socketFolder().string() + "," +
                                           server->socketFolder().string() +
                                           " port=5432 user=panel_a dbname=plant target_session_attrs=read-write");
    multiHost.timeout = 500ms;
    Forwarder forwarding(multiHost);
    expectAllStored(forwarding);
}

// The connection string's connect_timeout is the forwarder's wait for a host to take it.
TEST_F(ForwarderTest, TheConnectionStringsConnectTimeoutBoundsTheWait)
{
    SilentServer silent;
    auto waiting = settings(kPanelA, silent.conninfo(" connect_timeout=1"));
    waiting.timeout = 120s;
    Forwarder forwarding(waiting);
    ASSERT_TRUE(eventually([&] { return !forwarding.status().problem.empty(); }, 60s));
    EXPECT_EQ(forwarding.status().problem, "the plant store did not connect within 2000 ms");
}

// A forwarder that waits for a silent server ends at once when told: the panel's end never
// waits for the store.
TEST_F(ForwarderTest, EndsWhileWaitingForASilentServer)
{
    SilentServer silent;
    auto waiting = settings(kPanelA, silent.conninfo());
    waiting.timeout = 120s;
    auto forwarding = std::make_unique<Forwarder>(waiting);
    std::this_thread::sleep_for(300ms);
    const auto before = std::chrono::steady_clock::now();
    forwarding.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 60s);
}

} // namespace
} // namespace qph::test
