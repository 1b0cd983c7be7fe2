/*
 * Wraps another trail and watches whether it takes lines. Calls that write are passed to kept_,
 * and their success goes through took(), which on a change of down_ sets or clears the standing
 * condition and writes a report. While the trail is down, a background thread calls reserve() at
 * intervals of retry_ until it succeeds. A session start that was refused waits in startWaiting_,
 * and catchUp() delivers it later.
 */
#include "runtime/watched_trail.h"

#include "runtime/files/value_text.h"

namespace qph::runtime {

WatchedTrail::WatchedTrail(std::shared_ptr<Trail> kept, std::string service,
                           std::shared_ptr<StandingConditions> conditions, std::shared_ptr<ReportLog> reports,
                           std::chrono::milliseconds retry)
    : kept_(std::move(kept)), service_(std::move(service)), conditions_(std::move(conditions)), reports_(std::move(reports)), retry_(retry)
{
}

WatchedTrail::~WatchedTrail()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so took() starts no thread after this and the prober cannot miss the
        // wake-up. The join waits for a probe already under way.
        stopping_ = true;
    }
    wake_.notify_all();
    if (prober_.joinable())
        prober_.join();
}

bool WatchedTrail::reachable() const
{
    std::lock_guard lock(mutex_);
    return !down_;
}

bool WatchedTrail::reserve()
{
    const bool taken = kept_->reserve();
    // Before took(), so that a waiting start line is tried before reachable() turns true again.
    if (taken)
        catchUp();
    return took(taken);
}

std::optional<std::uint64_t> WatchedTrail::sending(const std::string &name, const Variant &value, std::string_view by,
                                                   const AnswerShown *shown)
{
    const auto seq = kept_->sending(name, value, by, shown);
    took(seq.has_value());
    return seq;
}

bool WatchedTrail::record(const std::string &name, const Variant &value, WriteOutcome outcome,
                          const std::string &reason, std::string_view by, std::optional<std::uint64_t> forSeq)
{
    return took(kept_->record(name, value, outcome, reason, by, forSeq));
}

bool WatchedTrail::note(const std::string &event, std::string_view by) { return took(kept_->note(event, by)); }

bool WatchedTrail::beginSession(std::string_view version, std::string_view project, std::string_view runFolder,
                                std::vector<std::uint64_t> *unconfirmed)
{
    const bool taken = kept_->beginSession(version, project, runFolder, unconfirmed);
    if (!taken) {
        std::lock_guard lock(mutex_);
        // Kept as strings of its own, since the views may no longer be valid when the start is
        // retried.
        startWaiting_ = Start{std::string(version), std::string(project), std::string(runFolder)};
    }
    return took(taken);
}

bool WatchedTrail::endSession()
{
    catchUp();
    {
        // A panel that ends before the service came back has no session there to end.
        std::lock_guard lock(mutex_);
        if (startWaiting_)
            return false;
    }
    return took(kept_->endSession());
}

// The start line goes before any other line of the session that the trail takes.
void WatchedTrail::catchUp()
{
    // Whoever catches up, the others wait for the start line to be in.
    std::lock_guard catching(catchingUp_);
    std::optional<Start> start;
    {
        std::lock_guard lock(mutex_);
        start.swap(startWaiting_);
    }
    if (!start)
        return;
    std::vector<std::uint64_t> unconfirmed;
    if (!kept_->beginSession(start->version, start->project, start->runFolder, &unconfirmed)) {
        std::lock_guard lock(mutex_);
        // mutex_ was free during the call, so a newer start may have been stored meanwhile; that
        // one wins.
        if (!startWaiting_)
            startWaiting_ = std::move(start);
        return;
    }
    // The caller of beginSession() has long had its answer, so a late start tells these numbers
    // through the reports.
    reportUnconfirmed(*reports_, unconfirmed);
}

bool WatchedTrail::took(bool taken)
{
    std::unique_lock lock(mutex_);
    // Only a change goes further: of five refusals in a row the first reports, and the other four
    // return here.
    if (taken == !down_)
        return taken;
    down_ = !taken;
    if (down_) {
        conditions_->set({kCondition, "@Panel.TrailServiceUnreachable",
                          "The trail service %1 cannot be reached: answers are refused", {service_}});
        // One thread serves all later outages: it stays joinable and sleeps in probe() while the
        // trail is up.
        if (!prober_.joinable() && !stopping_)
            prober_ = std::thread([this] { probe(); });
        lock.unlock();
        wake_.notify_all();
        reports_->write("The trail service " + quotedText(service_) +
                        " takes no lines: answers are refused until it takes them again");
    } else {
        conditions_->clear(kCondition);
        lock.unlock();
        reports_->write("The trail service " + quotedText(service_) + " takes lines again");
    }
    return taken;
}

void WatchedTrail::probe()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!down_) {
            wake_.wait(lock, [this] { return stopping_ || down_; });
            continue;
        }
        if (wake_.wait_for(lock, retry_, [this] { return stopping_; }))
            break;
        // reserve() takes mutex_ itself, in catchUp() and took(), and may wait on the service.
        lock.unlock();
        reserve();
        lock.lock();
    }
}

// Writes one line for each number, so an empty list leaves no report.
void reportUnconfirmed(ReportLog &reports, const std::vector<std::uint64_t> &seqs)
{
    for (const std::uint64_t seq : seqs)
        reports.write("fallback " + quotedText("The answer of the audit trail's line seq " + std::to_string(seq) +
                                               " was sent, but the panel ended before its outcome: the machine may have it"));
}

} // namespace qph::runtime
