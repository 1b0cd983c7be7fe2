#pragma once

#include "runtime/audit/standing_conditions.h"
#include "runtime/audit/system_log.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace qph::runtime {

// The copy of every trail line in the system log, out of the reach of the panel's account, with
// which `qph-audit verify --journal` matches the file line by line. A line the log cannot take
// (its socket gone, full, no log at all) is kept and sent again in order from a thread of its
// own, so that no caller ever waits; the failure is reported once in reports.log and stands on
// the bar ("@Panel.JournalFailing", with the lines waiting) until the copy has caught up.
// At most `keptBytes` of lines wait: the lines past that are not kept, counted, reported with
// their seqs and stand on the bar ("@Panel.JournalIncomplete") for as long as the panel runs,
// since the journal will never have them.
class JournalCopy {
public:
    using Report = std::function<void(const std::string &line)>;
    struct Limits {
        std::size_t keptBytes = 8u << 20;
        std::chrono::milliseconds retry{1000};
    };
    // How the copy stands.
    struct Counts {
        std::uint64_t sent = 0;       // lines the log took, at once or late
        std::uint64_t failed = 0;     // lines it did not take when they came, kept for later
        std::uint64_t sentLate = 0;   // of those, sent since
        std::size_t waiting = 0;      // kept now
        std::uint64_t notKept = 0;    // past the bound: the log never gets them
    };
    static constexpr const char *kConditionKey = "journal";

    JournalCopy(std::shared_ptr<const SystemLog> log, Report report, std::shared_ptr<StandingConditions> conditions,
                Limits limits);
    JournalCopy(std::shared_ptr<const SystemLog> log, Report report, std::shared_ptr<StandingConditions> conditions)
        : JournalCopy(std::move(log), std::move(report), std::move(conditions), Limits{}) {}
    // A last try for what waits; what is still waiting then is reported as never copied.
    ~JournalCopy();
    JournalCopy(const JournalCopy &) = delete;
    JournalCopy &operator=(const JournalCopy &) = delete;

    // A sealed line that is on the disk. From any thread, in the trail's order; never waits.
    void send(std::string_view sealedLine);
    Counts counts() const;

private:
    void run();
    // Sends what waits, in order, until the log refuses one; true when nothing waits any more.
    bool drain(std::unique_lock<std::mutex> &lock);
    void tell(std::unique_lock<std::mutex> &lock);
    std::string seqRange(std::optional<std::uint64_t> first, std::optional<std::uint64_t> last) const;

    std::shared_ptr<const SystemLog> log_;
    Report report_;
    std::shared_ptr<StandingConditions> conditions_;
    Limits limits_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> waiting_;
    std::size_t waitingBytes_ = 0;
    Counts counts_;
    int lastError_ = 0;
    bool failing_ = false;           // lines wait, and the failure was not told yet or stands
    bool toldFailing_ = false;
    std::size_t toldWaiting_ = 0;
    bool toldNotKept_ = false;
    std::uint64_t toldNotKeptCount_ = 0;
    std::optional<std::uint64_t> firstNotKept_, lastNotKept_;
    bool stop_ = false;
    std::thread thread_; // last: it starts once the rest is set up
};

} // namespace qph::runtime
