// The cost of one operator answer from the press to its durable outcome line, with the trail
// kept by the panel itself and by the trail service beside it: an answer through
// AuditedVariableAccess to the panel's own tag store, whose sending line and outcome line are
// each on the disk before the write returns. The service is the real qph-trail-service on a
// socket of the benchmark's own, in a folder on the disk the run folder would use
// (QPH_BENCH_RUN_FOLDER, default /var/tmp).
#include "protocol/handshake.h"
#include "runtime/audit/audit_trail.h"
#include "runtime/tags/tag_store.h"
#include "trail_service/client/service_trail.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace qph;
using namespace qph::runtime;

const std::string kBitsZs = protocol::HandshakeName("M1", protocol::BitsZSSuffix);

std::string scratchFolder()
{
    const char *base = std::getenv("QPH_BENCH_RUN_FOLDER");
    std::string pattern = (std::filesystem::path(base ? base : "/var/tmp") / "qph-trail-XXXXXX").string();
    return mkdtemp(pattern.data());
}

// Answers OK as long as the state runs, each timed until its outcome line is on the disk: a
// trail kept by another process has the write leave the pressing thread, so the press returns
// before that, and the outcome is told from the writer's thread.
void answer(benchmark::State &state, const std::shared_ptr<Trail> &trail)
{
    std::mutex mutex;
    std::condition_variable told;
    std::uint64_t outcomes = 0;
    bool refused = false;
    auto tags = std::make_shared<TagStore>(std::vector<TagDefinition>{{kBitsZs, TagType::Integer, Variant(Int16(0))}});
    AuditedVariableAccess access(std::make_shared<PanelVariableAccess>(tags), trail,
                                 [&](const std::string &, const Variant &, WriteOutcome outcome) {
                                     std::lock_guard lock(mutex);
                                     ++outcomes;
                                     refused = refused || outcome != WriteOutcome::Delivered;
                                     told.notify_all();
                                 });
    for (auto _ : state) {
        Variant value(Int16(protocol::AnswerOK)), result;
        std::unique_lock lock(mutex);
        const std::uint64_t before = outcomes;
        lock.unlock();
        try {
            access.WriteVariable(kBitsZs, value, result);
        } catch (...) {
            state.SkipWithError("an answer was refused");
            return;
        }
        lock.lock();
        told.wait(lock, [&] { return outcomes > before; });
        if (refused) {
            state.SkipWithError("an answer was refused");
            return;
        }
    }
}

void BM_AnswerOnThePanelsOwnTrail(benchmark::State &state)
{
    const std::string folder = scratchFolder();
    {
        auto trail = std::make_shared<AuditTrail>(folder + "/audit.log");
        trail->beginSession("bench", folder, folder);
        answer(state, trail);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AnswerOnThePanelsOwnTrail)->UseRealTime();

void BM_AnswerThroughTheTrailService(benchmark::State &state)
{
    const std::string folder = scratchFolder();
    const std::string socket = folder + "/trail.sock", keep = folder + "/state";
    ::mkdir(keep.c_str(), 0700);
    const pid_t service = ::fork();
    if (service == 0) {
        ::execl(QPH_TRAIL_SERVICE, QPH_TRAIL_SERVICE, "--socket", socket.c_str(), "--state", keep.c_str(), nullptr);
        ::_exit(127);
    }
    for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        auto trail = std::make_shared<trail_service::ServiceTrail>(socket, "bench", folder);
        if (!trail->beginSession("bench", folder, folder))
            state.SkipWithError("the trail service took no start line");
        else
            answer(state, trail);
    }
    ::kill(service, SIGTERM);
    ::waitpid(service, nullptr, 0);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AnswerThroughTheTrailService)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
