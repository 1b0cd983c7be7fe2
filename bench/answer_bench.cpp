// How long a key press holds the user-interface thread when its controller never confirms: the
// press's write through the audit trail to the Modbus routing, against a server that takes every
// write and never answers it (tests/modbus/faulty_server.py --fault silent-write). The longest
// hold is the figure (goal: within a frame, 16 ms). The second row does the same with the trail
// forwarded to a plant store that accepts connections and never answers. The third is a
// controller named by a host name whose name server never answers
// (tests/modbus/silent_name_server.h, root only): the hold of a press and of a read, of reading the
// project and opening its channel, and of the end.
#include "automation/runtime_error.h"
#include "protocol/handshake.h"
#include "machine_process.h"
#include "silent_name_server.h"
#include "runtime/audit/audit_trail.h"
#include "plant_store/forwarder.h"
#include "runtime/modbus/modbus_variable_access.h"
#include "safe_open/beneath.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace qph;
using namespace qph::modbus;
using Clock = std::chrono::steady_clock;

// A PostgreSQL that takes connections on its Unix socket in `folder` and never says a word.
class SilentStore {
public:
    explicit SilentStore(const std::string &folder) : path_(folder + "/.s.PGSQL.5432")
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(fd_, 16) != 0)
            throw std::runtime_error("no silent store socket");
    }
    ~SilentStore()
    {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    // Connections wait in the listen queue, accepted by the kernel and never answered.

private:
    std::string path_;
    int fd_ = -1;
};

void pressAgainstAControllerThatNeverAnswers(benchmark::State &state, bool silentStore)
{
    test::MachineProcess server(std::string(QPH_MODBUS_PEERS) + "/faulty_server.py", {"--fault", "silent-write"});
    server.start();
    auto modbus = std::make_shared<ModbusVariableAccess>(parseChannelsText(
        "[modbus]\npoll_interval_ms = 20\nresponse_timeout_ms = 100\nwrite_timeout_ms = 300\n"
        "reconnect_min_ms = 20\nreconnect_max_ms = 100\n"
        "[[modbus.controllers]]\nhost = \"127.0.0.1\"\nport = " +
            std::to_string(server.port()) + "\nhandshake = { designation = \"M1\", register = 0 }\n",
        "bench"));
    char folder[] = "/tmp/qph-answer-bench.XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    auto trail = std::make_shared<runtime::AuditTrail>(std::string(folder) + "/audit.log");
    std::unique_ptr<SilentStore> store;
    std::shared_ptr<plant_store::Forwarder> forwarder;
    if (silentStore) {
        store = std::make_unique<SilentStore>(folder);
        int error = 0;
        plant_store::Forwarder::Settings settings;
        settings.conninfo = std::string("host=") + folder + " dbname=plant user=panel connect_timeout=2";
        settings.panel = "bench";
        settings.folder = safe_open::Folder::open(folder, error);
        forwarder = std::make_shared<plant_store::Forwarder>(std::move(settings));
        trail->afterEachLine([forwarder = std::weak_ptr(forwarder)] {
            if (const auto alive = forwarder.lock())
                alive->wake();
        });
    }
    runtime::AuditedVariableAccess access(std::make_shared<RoutingVariableAccess>(modbus, nullptr), trail);
    const std::string name = protocol::HandshakeName("M1", protocol::BitsZSSuffix);
    double longest = 0;
    int handedOver = 0, refusedAtOnce = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each unconfirmed write resets the link: press once the values are current again.
        modbus->waitForImages(std::chrono::seconds(2));
        state.ResumeTiming();
        Variant value{Int16(protocol::AnswerOK)}, result;
        const auto pressed = Clock::now();
        try {
            access.WriteVariable(name, value, result);
            ++handedOver;
        } catch (const AutomationError &) {
            ++refusedAtOnce;
        }
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
        state.PauseTiming();
        // The next press comes after this one's outcome, as an operator's would.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        state.ResumeTiming();
    }
    state.counters["longest_hold_ms"] = longest;
    state.counters["handed_over"] = handedOver;
    state.counters["refused_at_once"] = refusedAtOnce;
    if (forwarder)
        state.counters["store_lines_behind"] = static_cast<double>(forwarder->status().behind);
    forwarder.reset();
    std::filesystem::remove_all(folder);
}

void BM_PressAgainstAControllerThatNeverAnswers(benchmark::State &state)
{
    pressAgainstAControllerThatNeverAnswers(state, false);
}
BENCHMARK(BM_PressAgainstAControllerThatNeverAnswers)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_PressWithThePlantStoreSilent(benchmark::State &state) { pressAgainstAControllerThatNeverAnswers(state, true); }
BENCHMARK(BM_PressWithThePlantStoreSilent)->Iterations(20)->Unit(benchmark::kMillisecond);

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_PressWhileTheNameServerNeverAnswers(benchmark::State &state)
{
    // Made while no other thread runs: the first benchmark's channels are gone by now.
    static const test::SilentNameServer silent;
    if (!silent.skipReason().empty()) {
        state.SkipWithError(("needs a name server that never answers: " + silent.skipReason()).c_str());
        return;
    }
    char folder[] = "/tmp/qph-answer-bench.XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    auto opened = Clock::now();
    auto modbus = std::make_shared<ModbusVariableAccess>(parseChannelsText(
        "[modbus]\npoll_interval_ms = 20\nresponse_timeout_ms = 100\nwrite_timeout_ms = 300\n"
        "reconnect_min_ms = 20\nreconnect_max_ms = 100\n"
        "[[modbus.controllers]]\nhost = \"plc-m1.silent.test\"\nport = 1502\n"
        "handshake = { designation = \"M1\", register = 0 }\n",
        "bench"));
    const double start = millisecondsSince(opened);
    {
        runtime::AuditedVariableAccess access(std::make_shared<RoutingVariableAccess>(modbus, nullptr),
                                              std::make_shared<runtime::AuditTrail>(std::string(folder) + "/audit.log"));
        const std::string name = protocol::HandshakeName("M1", protocol::BitsZSSuffix);
        double longestPress = 0, longestRead = 0;
        for (auto _ : state) {
            Variant value{Int16(protocol::AnswerOK)}, result;
            auto pressed = Clock::now();
            try {
                access.WriteVariable(name, value, result);
            } catch (const AutomationError &) {
            }
            longestPress = std::max(longestPress, millisecondsSince(pressed));
            pressed = Clock::now();
            try {
                access.ReadVariable(protocol::HandshakeName("M1", protocol::StateSuffix));
            } catch (const AutomationError &) {
            }
            longestRead = std::max(longestRead, millisecondsSince(pressed));
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            state.ResumeTiming();
        }
        state.counters["longest_hold_ms"] = longestPress;
        state.counters["longest_read_ms"] = longestRead;
    }
    opened = Clock::now();
    modbus.reset();
    state.counters["end_ms"] = millisecondsSince(opened);
    state.counters["start_ms"] = start;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PressWhileTheNameServerNeverAnswers)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
