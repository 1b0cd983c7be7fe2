// Many panels forwarding to one plant store: each simulated panel has its own trail file, its
// own forwarder and its own database account, and writes its lines at a steady rate. Prints the
// lines stored per second, the time from a line durable in its local trail to the store holding
// it (median, 99th percentile, longest), and whether the store holds every line exactly once.
//   qph_bench_plant_store_load [--panels N] [--rate LINES_PER_SECOND] [--seconds S]
#include "plant_store/forwarder.h"
#include "plant_store/postgres_server.h"
#include "plant_store/schema.h"
#include "runtime/audit/audit_trail.h"
#include "unit/runtime_temp_dir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using qph::test::PostgresServer;
using qph::test::query;

// The setup statements and the binding of each panel's account must be given the same role.
constexpr const char *kRole = "qph_panels";

// One simulated panel: its trail, its forwarder, and when each of its lines became durable and
// when the store was seen to hold it, by seq.
struct Panel {
    std::string name;
    TempDir run;
    // Guards durable, stored and storedSeq: the writer thread adds to the first, the forwarder's
    // status callback to the other two, and main reads them while both may run.
    std::mutex mutex;
    // The dummy entry makes the index equal to the seq, so the number of lines is size() - 1.
    std::vector<Clock::time_point> durable{Clock::time_point{}}; // [seq], seq 0 unused
    std::vector<Clock::time_point> stored{Clock::time_point{}};
    std::uint64_t storedSeq = 0;
    // Declared after the fields its callback writes and before the trail whose hook wakes it, so
    // destruction in reverse order leaves neither callback with a dead target.
    std::unique_ptr<qph::plant_store::Forwarder> forwarder;
    std::unique_ptr<qph::runtime::AuditTrail> trail;

    void sawDurable()
    {
        const std::lock_guard lock(mutex);
        durable.push_back(Clock::now());
    }
    void sawStored(std::uint64_t seq)
    {
        const auto now = Clock::now();
        const std::lock_guard lock(mutex);
        for (; storedSeq < seq; ++storedSeq)
            stored.push_back(now);
    }
};

// The first match wins, and a name without a value after it is ignored. Text and numbers below 1
// become 1, which keeps the division by the rate in main() away from zero.
int option(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::max(1, std::atoi(argv[i + 1]));
    return fallback;
}

// The share runs from 0 to 1 and the position is rounded down: 0.99 of 1000 values is 989.01, so
// index 989. The values are reordered in place.
double percentile(std::vector<double> &values, double share)
{
    if (values.empty())
        return 0;
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

// Every panel's rows, as (seq, line), against its local trail.
std::string checkStore(const PostgresServer &server, std::vector<std::unique_ptr<Panel>> &panels, std::size_t &lines)
{
    std::size_t wrong = 0;
    std::string first;
    lines = 0;
    for (const auto &panel : panels) {
        std::vector<std::vector<std::string>> local;
        std::istringstream in(panel->run.read("audit.log"));
        // The trail file carries no separate numbers here; a line's place in it, from 1, is its
        // seq.
        for (std::string line; std::getline(in, line);)
            local.push_back({std::to_string(local.size() + 1), line});
        // Sorted by server_seq and not by seq, so that a row stored out of turn shows up. One
        // comparison then finds missing, doubled, changed and misplaced lines.
        const auto stored = query(server.conninfo(), "SELECT seq, line FROM qph_audit.trail_lines WHERE panel = '" +
                                                         panel->name + "' ORDER BY server_seq");
        lines += stored.size();
        if (stored != local) {
            ++wrong;
            if (first.empty())
                first = panel->name + ": " + std::to_string(stored.size()) + " rows for " +
                        std::to_string(local.size()) + " local lines, or not in order";
        }
    }
    // An empty string means that all panels agree.
    return wrong == 0 ? "" : std::to_string(wrong) + " panels differ; the first: " + first;
}

} // namespace

// Sets up the server and the panels, lets them write for the given time, waits for the store to
// catch up and then compares. Returns 0 if all went well, 1 if a write failed, the store differs
// or the wait ran out, and 2 on an exception.
int main(int argc, char **argv)
{
    const int panelCount = option(argc, argv, "--panels", 100);
    const int rate = option(argc, argv, "--rate", 10);
    const int seconds = option(argc, argv, "--seconds", 60);
    try {
        // The 50 connections beyond one for each panel leave room for the query() calls.
        PostgresServer server(PostgresServer::Options{.maxConnections = panelCount + 50});
        // The test server leaves fsync off; a line is stored here once it is on the server's disk.
        query(server.conninfo(), "ALTER SYSTEM SET fsync = on");
        // ALTER SYSTEM just records the setting; the reload puts it into force without a restart.
        query(server.conninfo(), "SELECT pg_reload_conf()");
        query(server.conninfo(), qph::plant_store::setupStatements(kRole));
        std::vector<std::unique_ptr<Panel>> panels;
        for (int i = 0; i < panelCount; ++i) {
            auto panel = std::make_unique<Panel>();
            char account[32];
            std::snprintf(account, sizeof account, "panel_%03d", i);
            panel->name = std::string("bench/") + account;
            query(server.conninfo(), std::string("CREATE ROLE ") + account + " LOGIN");
            query(server.conninfo(), qph::plant_store::bindPanelStatements(panel->name, account, kRole));
            int error = 0;
            qph::plant_store::Forwarder::Settings settings;
            settings.conninfo = server.conninfo(account);
            settings.panel = panel->name;
            settings.folder = qph::safe_open::Folder::open(panel->run.str(), error);
            // The raw pointer stays valid when the unique_ptr moves into the vector below, because
            // the Panel itself does not move.
            settings.changed = [p = panel.get()](const qph::plant_store::ForwarderStatus &status) {
                p->sawStored(status.storedSeq);
            };
            // The forwarder is made before the trail, whose hook calls it.
            panel->forwarder = std::make_unique<qph::plant_store::Forwarder>(std::move(settings));
            panel->trail = std::make_unique<qph::runtime::AuditTrail>(
                qph::safe_open::Folder::open(panel->run.str(), error), "audit.log");
            panel->trail->afterEachLine([p = panel.get()] {
                // The time is noted before the forwarder is woken; the other way round, a fast
                // store could report the line before its durable time exists.
                p->sawDurable();
                p->forwarder->wake();
            });
            panels.push_back(std::move(panel));
        }

        // Each panel writes on a thread of its own, as a panel PC would; an answer is two lines.
        const auto interval = std::chrono::microseconds(2'000'000 / rate);
        // With the default rate of 10 the interval is 2,000,000 / 10 = 200,000 microseconds: five
        // answers, or ten lines, a second. All writers take their schedule from this one start.
        const auto start = Clock::now();
        const auto end = start + std::chrono::seconds(seconds);
        std::atomic<int> failed = 0;
        std::vector<std::thread> writers;
        for (std::size_t i = 0; i < panels.size(); ++i)
            writers.emplace_back([&, i, p = panels[i].get()] {
                if (!p->trail->beginSession("1.0.1", "/plant/project", p->run.str()))
                    ++failed;
                const std::string name = "Ch1.M1_T_rezept<.mM1_mw_ph_bits_zs>";
                const qph::Variant value(qph::Int16(8));
                // Spread over the interval, so that the panels do not all write at once.
                auto next = start + interval * i / panels.size();
                // The next time is counted from the schedule and not from now, so a panel that
                // falls behind catches up without sleeping. With 100 panels and 200 ms, panel 50
                // begins 100 ms after the start.
                for (; next < end; next += interval) {
                    std::this_thread::sleep_until(next);
                    const auto seq = p->trail->sending(name, value, "mara");
                    // Without a seq from sending() there is nothing for an outcome to refer to, so
                    // record() is skipped and the answer counts as one failure.
                    if (!seq || !p->trail->record(name, value, qph::runtime::WriteOutcome::Delivered, {}, "mara", seq))
                        ++failed;
                }
                p->trail->endSession();
            });
        for (auto &writer : writers)
            writer.join();
        const auto written = Clock::now();

        const auto deadline = written + 120s;
        // durable has one entry more than there are lines, so a panel is done when storedSeq + 1
        // equals its size. This holds just after the writers are joined, when no more lines are
        // added.
        const auto allStored = [&] {
            return std::all_of(panels.begin(), panels.end(), [](const auto &p) {
                const std::lock_guard lock(p->mutex);
                return p->storedSeq + 1 == p->durable.size();
            });
        };
        // The 10 ms step does not blur the latencies, which come from the times noted in the
        // callbacks.
        while (!allStored() && Clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        const auto finished = Clock::now();

        std::vector<double> latencies;
        // Starts at start, so that with nothing stored the span is 0 and the rate is printed as 0.
        Clock::time_point lastStored = start;
        std::size_t local = 0;
        for (const auto &panel : panels) {
            const std::lock_guard lock(panel->mutex);
            local += panel->durable.size() - 1;
            // Both sizes bound the loop, because after a timeout some durable lines have no stored
            // time. Those lines are missing from the latencies.
            for (std::size_t seq = 1; seq < panel->stored.size() && seq < panel->durable.size(); ++seq) {
                latencies.push_back(std::chrono::duration<double, std::milli>(panel->stored[seq] - panel->durable[seq]).count());
                lastStored = std::max(lastStored, panel->stored[seq]);
            }
        }
        // The forwarders go first, so that none adds rows while checkStore() reads. The trails may
        // write nothing from here on, as their hooks use the forwarder; the writers have been
        // joined.
        for (auto &panel : panels)
            panel->forwarder.reset();
        std::size_t storedLines = 0;
        const std::string wrong = checkStore(server, panels, storedLines);
        const double span = std::chrono::duration<double>(lastStored - start).count();
        // A copy, because percentile() reorders what it is given.
        std::vector<double> sorted = latencies;
        const double median = percentile(sorted, 0.5);
        const double p99 = percentile(sorted, 0.99);
        const double longest = sorted.empty() ? 0 : *std::max_element(sorted.begin(), sorted.end());
        // The fsync value is asked of the server, so the output shows the setting the figures were
        // measured with.
        std::printf("panels %d, %d lines a second each, %d s, server fsync %s: %zu lines written (%d writes failed), "
                    "%zu rows stored\n",
                    panelCount, rate, seconds, query(server.conninfo(), "SHOW fsync").at(0).at(0).c_str(), local,
                    failed.load(), storedLines);
        std::printf("lines stored per second: %.0f (the last stored %.2f s after the start, %.2f s after the last write)\n",
                    span > 0 ? static_cast<double>(latencies.size()) / span : 0.0, span,
                    std::chrono::duration<double>(lastStored - written).count());
        std::printf("durable-local to stored: median %.1f ms, 99th percentile %.1f ms, longest %.1f ms\n", median, p99,
                    longest);
        std::printf("every line stored once, in order: %s\n", wrong.empty() ? "yes" : ("NO: " + wrong).c_str());
        if (finished >= deadline)
            std::printf("not all stored within 120 s of the last write\n");
        return wrong.empty() && failed == 0 && finished < deadline ? 0 : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "qph_bench_plant_store_load: %s\n", error.what());
        return 2;
    }
}
