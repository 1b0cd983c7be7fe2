// What the journal's copy adds to an operator's answer through the trail: none, a journal that
// takes every line, one whose socket is full (nobody reads it) and one that is not there at all,
// so that the lines wait for the copy's own thread. A caller must never wait for the journal:
// the last two rows stay near the first.
#include "protocol/handshake.h"
#include "runtime/audit/audit_trail.h"
#include "runtime/audit/journal_copy.h"
#include "runtime/tags/tag_store.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace qph;
using namespace qph::runtime;

const std::string kBitsZs = protocol::HandshakeName("M1", protocol::BitsZSSuffix);

enum Journal { NoCopy, Taking, Full, Missing };

// A journal's socket at `path`; with `reading`, a thread takes every datagram off it.
class BenchJournal {
public:
    BenchJournal(const std::string &path, bool reading)
    {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        ::bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
        timeval tick{0, 100000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        if (reading)
            reader_ = std::thread([this] {
                char buffer[65536];
                while (!stop_)
                    ::recv(fd_, buffer, sizeof buffer, 0);
            });
    }
    ~BenchJournal()
    {
        stop_ = true;
        if (reader_.joinable())
            reader_.join();
        ::close(fd_);
    }

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

void BM_AnswerWithJournalCopy(benchmark::State &state)
{
    const auto journal = static_cast<Journal>(state.range(0));
    const char *base = std::getenv("QPH_BENCH_RUN_FOLDER");
    std::string pattern = (std::filesystem::path(base ? base : "/var/tmp") / "qph-journal-XXXXXX").string();
    const std::string folder = mkdtemp(pattern.data());
    {
        const std::string socket = folder + "/journal.socket";
        std::unique_ptr<BenchJournal> bound;
        if (journal == Taking || journal == Full)
            bound = std::make_unique<BenchJournal>(socket, journal == Taking);
        auto trail = std::make_shared<AuditTrail>(folder + "/audit.log");
        if (journal != NoCopy)
            trail->copyTo(std::make_shared<JournalCopy>(std::make_shared<const SystemLog>("Bench", "bench/panel", "", socket),
                                                        [](const std::string &) {}, std::make_shared<StandingConditions>()));
        auto tags = std::make_shared<TagStore>(std::vector<TagDefinition>{{kBitsZs, TagType::Integer, Variant(Int16(0))}});
        AuditedVariableAccess access(std::make_shared<PanelVariableAccess>(tags), trail);
        for (auto _ : state) {
            Variant value(Int16(8)), result;
            access.WriteVariable(kBitsZs, value, result);
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AnswerWithJournalCopy)
    ->ArgName("journal")
    ->Arg(NoCopy)
    ->Arg(Taking)
    ->Arg(Full)
    ->Arg(Missing)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
