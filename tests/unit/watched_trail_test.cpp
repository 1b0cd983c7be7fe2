// A trail kept by the trail service, watched: while the service takes no lines, answers are
// refused and never sent, the bar's condition stands and reports.log says so once; once the
// service takes lines again the condition clears by itself, and the start line the service
// missed comes before any other line of the session.
#include "automation/runtime_error.h"
#include "automation/trap.h"
#include "protocol/handshake.h"
#include "runtime/audit/audit_trail.h"
#include "runtime/watched_trail.h"
#include "runtime_temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace qph;
using namespace qph::runtime;
using namespace std::chrono_literals;

namespace {

const std::string kBitsZs = protocol::HandshakeName("M1", protocol::BitsZSSuffix);

// A service that is up or down as the test says, and keeps the lines it took.
class SwitchedService final : public Trail {
public:
    // Atomic because the test switches it while the watching trail's own threads may be asking.
    std::atomic<bool> up{false};

    std::string where() const override { return "the trail service at /run/test/trail.socket"; }
    // This answer makes the audited access send its writes from a writer's thread, which is why
    // Watched::answer has to wait for the outcome.
    bool keptByPanel() const override { return false; }
    // Tells whether lines would be taken without keeping one, so asking leaves no trace in
    // lines().
    bool reserve() override { return up; }
    std::optional<std::uint64_t> sending(const std::string &name, const Variant &, std::string_view,
                                         const AnswerShown *) override
    {
        // A refused line uses up no number: seq_ moves on only after take has kept the line. The
        // empty result is what tells the caller that the answer must not leave.
        if (!take("sending " + name))
            return std::nullopt;
        return seq_++;
    }
    bool record(const std::string &name, const Variant &, WriteOutcome outcome, const std::string &, std::string_view,
                std::optional<std::uint64_t>) override
    {
        // Only outcome and name are kept, as in "delivered " followed by the variable, since the
        // tests compare the order of lines and not their contents.
        return take(std::string(outcomeName(outcome)) + " " + name);
    }
    bool note(const std::string &event, std::string_view) override { return take(event); }
    bool beginSession(std::string_view, std::string_view, std::string_view, std::vector<std::uint64_t> *) override
    {
        return take("panel started");
    }
    bool endSession() override { return take("panel closed"); }
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    // The one gate for every kind of line. While the service is down it returns false and leaves
    // lines_ as it was, so lines() shows exactly what was accepted.
    bool take(const std::string &line)
    {
        if (!up)
            return false;
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
        return true;
    }
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::uint64_t seq_ = 1;
};

class CountingStore : public VariableAccess {
public:
    Variant ReadVariable(const std::string &) override { return Variant(Int16(0)); }
    void WriteVariable(const std::string &, Variant &, Variant &) override { ++writes; }
    // Counted on the writer's thread and read on the test's, hence atomic.
    std::atomic<int> writes{0};
};

std::size_t occurrences(const std::string &text, const std::string &part)
{
    std::size_t count = 0;
    // Searching on from at + 1 also counts overlapping matches: "aa" is found twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Polls on the calling thread until done holds or the limit has passed. The last call after the
// loop catches a condition that came true during the final sleep, and makes sure that done is
// asked at least once even with a limit of zero.
bool within(std::chrono::milliseconds limit, const std::function<bool()> &done)
{
    for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (done())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

// The order of the members matters. The trail is built from the service, conditions and reports
// declared above it, and the report log needs the folder. In reverse, access is destroyed first,
// while the mutex and outcomes its callback uses still exist, and the folder goes last.
struct Watched {
    TempDir dir;
    std::shared_ptr<SwitchedService> service = std::make_shared<SwitchedService>();
    std::shared_ptr<StandingConditions> conditions = std::make_shared<StandingConditions>();
    std::shared_ptr<ReportLog> reports = std::make_shared<ReportLog>((dir.path() / "reports.log").string(), false);
    std::shared_ptr<WatchedTrail> trail = std::make_shared<WatchedTrail>(service, "/run/test/trail.socket", conditions, reports, 20ms);
    std::shared_ptr<CountingStore> store = std::make_shared<CountingStore>();
    std::mutex mutex;
    std::vector<std::string> outcomes;
    AuditedVariableAccess access{store, trail, [this](const std::string &, const Variant &, WriteOutcome outcome) {
                                     std::lock_guard lock(mutex);
                                     outcomes.push_back(outcomeName(outcome));
                                 }};

    // The outcome of one answer: a trail kept elsewhere has its writes leave the pressing thread,
    // so the outcome comes from the writer's thread.
    std::string answer()
    {
        // Counted before the write, because the outcome may arrive before WriteVariable returns;
        // counted afterwards, it could be missed and the wait would run out.
        const std::size_t before = told();
        Variant value(Int16(protocol::AnswerOK)), result;
        try {
            access.WriteVariable(kBitsZs, value, result);
        } catch (...) {
            // Turned into text, so that a comparison with "refused" or "delivered" fails showing
            // the error instead of ending the test.
            return "raised " + currentErrorInfo(std::current_exception()).description;
        }
        if (!within(5s, [&] { return told() > before; }))
            return "no outcome";
        std::lock_guard lock(mutex);
        return outcomes.back();
    }
    // Takes the mutex itself, and std::mutex is not recursive, so it must not be called with the
    // mutex held. answer therefore locks only once its wait is over.
    std::size_t told()
    {
        std::lock_guard lock(mutex);
        return outcomes.size();
    }
    std::string reportLog() const { return dir.read("reports.log"); }
};

TEST(WatchedTrail, AnswersAreRefusedUnsentAndSaidOnceWhileTheServiceTakesNoLines)
{
    Watched w;
    // The start is refused, but the trail remembers it and hands it in later, as the next test
    // shows.
    EXPECT_FALSE(w.trail->beginSession("1.0", "/plant", "/plant/run"));
    EXPECT_EQ(w.answer(), "refused");
    EXPECT_EQ(w.answer(), "refused");
    // The sending line comes before the write and was not taken, so the store is never reached.
    EXPECT_EQ(w.store->writes, 0) << "an answer left without its line";
    EXPECT_FALSE(w.trail->reachable());
    const auto standing = w.conditions->current();
    ASSERT_EQ(standing.size(), 1u);
    EXPECT_EQ(standing[0].key, WatchedTrail::kCondition);
    EXPECT_EQ(standing[0].textId, "@Panel.TrailServiceUnreachable");
    EXPECT_EQ(standing[0].arguments, std::vector<std::string>{"/run/test/trail.socket"});
    // One failed start and two refused answers make a single report: it is written when the
    // condition begins, not for each refusal.
    EXPECT_EQ(occurrences(w.reportLog(), "\"/run/test/trail.socket\" takes no lines: answers are refused"), 1u)
        << w.reportLog();
}

TEST(WatchedTrail, TheConditionClearsByItselfAndTheMissedStartComesFirst)
{
    Watched w;
    w.trail->beginSession("1.0", "/plant", "/plant/run");
    w.answer();
    w.service->up = true;
    // Nothing is called on the trail here except through its own prober; the test only watches the
    // conditions, so clearing cannot depend on another answer.
    ASSERT_TRUE(within(5s, [&] { return w.conditions->current().empty(); })) << "the condition stands after the service is back";
    EXPECT_TRUE(w.trail->reachable());
    EXPECT_NE(w.reportLog().find("\"/run/test/trail.socket\" takes lines again"), std::string::npos) << w.reportLog();
    EXPECT_EQ(w.answer(), "delivered");
    EXPECT_EQ(w.store->writes, 1);
    EXPECT_TRUE(w.trail->endSession());
    // The start leads although it was first refused. The answer refused during the outage has left
    // neither a sending line nor an outcome, so only the later one appears.
    EXPECT_EQ(w.service->lines(), (std::vector<std::string>{"panel started", "sending " + kBitsZs,
                                                             "delivered " + kBitsZs, "panel closed"}));
}

TEST(WatchedTrail, AServiceLostAfterTheStartIsSaidAgainAndNoSessionEndsThatNeverBegan)
{
    Watched w;
    w.service->up = true;
    EXPECT_TRUE(w.trail->beginSession("1.0", "/plant", "/plant/run"));
    EXPECT_TRUE(w.conditions->current().empty());
    w.service->up = false;
    // The trail has had no word of the loss before this answer; the refusal itself raises the
    // condition, which stands by the time the outcome is told.
    EXPECT_EQ(w.answer(), "refused");
    EXPECT_EQ(w.conditions->current().size(), 1u);

    // A second set of its own, whose start was refused and which has sent no answer before its
    // end.
    Watched never;
    never.trail->beginSession("1.0", "/plant", "/plant/run");
    never.service->up = true;
    // Whether the prober took the start already or the end takes it first: one start, one end.
    EXPECT_TRUE(never.trail->endSession());
    EXPECT_EQ(never.service->lines(), (std::vector<std::string>{"panel started", "panel closed"}));
}

} // namespace
