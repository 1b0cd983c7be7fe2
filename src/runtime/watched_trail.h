#pragma once

#include "runtime/audit/standing_conditions.h"
#include "runtime/audit/trail.h"
#include "runtime/error_reporter.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qph::runtime {

// A trail kept out of the panel's reach (the trail service's), watched so that its loss never
// passes in silence. While it takes no lines, every answer is refused (its reserve fails, so
// nothing is sent), the bar shows the condition "trail-service" (@Panel.TrailServiceUnreachable)
// and reports.log says so once; it is tried again every `retry` until it takes lines, which
// clears the condition. A start line it could not take is written as soon as it is back.
// Safe to use from any thread.
class WatchedTrail final : public Trail {
public:
    static constexpr const char *kCondition = "trail-service";
    static constexpr std::chrono::milliseconds kRetry{2000};

    // `service` names it in the condition and the reports: its socket.
    WatchedTrail(std::shared_ptr<Trail> kept, std::string service, std::shared_ptr<StandingConditions> conditions,
                 std::shared_ptr<ReportLog> reports, std::chrono::milliseconds retry = kRetry);
    ~WatchedTrail() override;
    WatchedTrail(const WatchedTrail &) = delete;
    WatchedTrail &operator=(const WatchedTrail &) = delete;

    std::string where() const override { return kept_->where(); }
    bool keptByPanel() const override { return kept_->keptByPanel(); }
    bool reserve() override;
    std::optional<std::uint64_t> sending(const std::string &name, const Variant &value, std::string_view by,
                                         const AnswerShown *shown = nullptr) override;
    bool record(const std::string &name, const Variant &value, WriteOutcome outcome, const std::string &reason = {},
                std::string_view by = access::kAnyone, std::optional<std::uint64_t> forSeq = std::nullopt) override;
    bool note(const std::string &event, std::string_view by) override;
    bool beginSession(std::string_view version, std::string_view project, std::string_view runFolder,
                      std::vector<std::uint64_t> *unconfirmed = nullptr) override;
    bool endSession() override;

    // False from the first line the trail did not take until it takes one again.
    bool reachable() const;

private:
    struct Start {
        std::string version, project, runFolder;
    };
    bool took(bool taken);
    void catchUp();
    void probe();

    const std::shared_ptr<Trail> kept_;
    const std::string service_;
    const std::shared_ptr<StandingConditions> conditions_;
    const std::shared_ptr<ReportLog> reports_;
    const std::chrono::milliseconds retry_;
    mutable std::mutex mutex_;
    std::mutex catchingUp_;
    std::condition_variable wake_;
    bool down_ = false;
    bool stopping_ = false;
    std::optional<Start> startWaiting_;
    std::thread prober_;
};

// The report of answers a trail found sent without their outcome when the panel started:
// "The answer of the audit trail's line seq N was sent, but the panel ended before its outcome: ...".
void reportUnconfirmed(ReportLog &reports, const std::vector<std::uint64_t> &seqs);

} // namespace qph::runtime
