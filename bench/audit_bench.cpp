// What the audit trail adds to an operator's answer: the reservation before it is sent and the
// synced line after, against the panel's own tag store, in a folder on the disk the run folder
// would use; and what a press costs its thread when each sending line takes its time (a round
// trip to the trail's keeper), with the trail kept by the panel and kept elsewhere.
#include "protocol/handshake.h"
#include "runtime/audit/audit_trail.h"
#include "runtime/tags/tag_store.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace qph;
using namespace qph::runtime;

const std::string kBitsZs = protocol::HandshakeName("M1", protocol::BitsZSSuffix);

void BM_AuditedAnswer(benchmark::State &state)
{
    const char *base = std::getenv("QPH_BENCH_RUN_FOLDER");
    std::string pattern = (std::filesystem::path(base ? base : "/var/tmp") / "qph-audit-XXXXXX").string();
    const std::string folder = mkdtemp(pattern.data());
    {
        auto tags = std::make_shared<TagStore>(std::vector<TagDefinition>{{kBitsZs, TagType::Integer, Variant(Int16(0))}});
        AuditedVariableAccess access(std::make_shared<PanelVariableAccess>(tags),
                                     std::make_shared<AuditTrail>(folder + "/audit.log"));
        for (auto _ : state) {
            Variant value(Int16(8)), result;
            access.WriteVariable(kBitsZs, value, result);
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AuditedAnswer)->UseRealTime();

// A trail each of whose sending lines takes 5 ms, as a round trip to a busy keeper might.
class SlowTrail final : public Trail {
public:
    explicit SlowTrail(bool byPanel) : byPanel_(byPanel) {}
    std::string where() const override { return "slow"; }
    bool keptByPanel() const override { return byPanel_; }
    bool reserve() override { return true; }
    std::optional<std::uint64_t> sending(const std::string &, const Variant &, std::string_view,
                                         const AnswerShown *) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ++seq_;
    }
    bool record(const std::string &, const Variant &, WriteOutcome, const std::string &, std::string_view,
                std::optional<std::uint64_t>) override
    {
        std::lock_guard lock(mutex_);
        ++recorded_;
        settled_.notify_all();
        return true;
    }
    bool note(const std::string &, std::string_view) override { return true; }
    bool beginSession(std::string_view, std::string_view, std::string_view, std::vector<std::uint64_t> *) override
    {
        return true;
    }
    bool endSession() override { return true; }
    void awaitRecorded(int count)
    {
        std::unique_lock lock(mutex_);
        settled_.wait(lock, [&] { return recorded_ >= count; });
    }

private:
    const bool byPanel_;
    std::uint64_t seq_ = 0; // on the one thread that writes the lines
    std::mutex mutex_;
    std::condition_variable settled_;
    int recorded_ = 0;
};

// The press's hold of its thread: the whole line with a trail kept by the panel, the hand-over
// alone with one kept elsewhere.
void BM_PressThroughASlowTrail(benchmark::State &state)
{
    auto tags = std::make_shared<TagStore>(std::vector<TagDefinition>{{kBitsZs, TagType::Integer, Variant(Int16(0))}});
    auto trail = std::make_shared<SlowTrail>(state.range(0) != 0);
    AuditedVariableAccess access(std::make_shared<PanelVariableAccess>(tags), trail);
    int pressed = 0;
    for (auto _ : state) {
        Variant value(Int16(8)), result;
        access.WriteVariable(kBitsZs, value, result);
        state.PauseTiming();
        trail->awaitRecorded(++pressed); // the next press comes after this one's outcome
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PressThroughASlowTrail)
    ->ArgName("keptByPanel")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(200) // each waits 5 ms, untimed, for its outcome
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
