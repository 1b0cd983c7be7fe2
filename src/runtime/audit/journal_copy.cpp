/*
 * Hands sealed trail lines to the system log and keeps those it refuses. send() tries a line at
 * once when nothing waits, and otherwise queues it behind the backlog, so the trail's order holds.
 * The thread in run() retries the backlog through drain(), while tell() turns changed counts into
 * reports and a standing condition. One mutex guards the shared state; it is released around the
 * retries' log calls and the callbacks.
 */
#include "runtime/audit/journal_copy.h"

#include "runtime/audit/hash_chain.h"

#include <cstring>
#include <vector>

namespace qph::runtime {

namespace {

// Rounds down to whole MiB: 1572864 gives "1 MiB", while 1048575 is still written in bytes.
std::string amount(std::size_t bytes)
{
    return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

} // namespace

// The log must not be null, since send() and drain() call it unchecked; an empty report or null
// conditions are skipped.
JournalCopy::JournalCopy(std::shared_ptr<const SystemLog> log, Report report,
                         std::shared_ptr<StandingConditions> conditions, Limits limits)
    : log_(std::move(log)), report_(std::move(report)), conditions_(std::move(conditions)), limits_(limits),
      thread_([this] { run(); })
{
}

JournalCopy::~JournalCopy()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Joined before the last drain(), so that two drains never run at once.
    thread_.join();
    std::unique_lock lock(mutex_);
    drain(lock);
    // Losses already told at a catch-up are left out: with 3 waiting, 5 not kept and 2 of those
    // told, the line says 3 + 5 - 2 = 6.
    if (waiting_.empty() && counts_.notKept == toldNotKeptCount_)
        return;
    std::string line = "The system journal never got " + std::to_string(waiting_.size() + counts_.notKept -
                                                                          toldNotKeptCount_) +
                       " lines of the audit trail before the panel ended (" + std::strerror(lastError_) + ")";
    if (!waiting_.empty())
        line += ": " + seqRange(seqOf(waiting_.front()), seqOf(waiting_.back()));
    lock.unlock();
    if (report_)
        report_(line);
}

void JournalCopy::send(std::string_view sealedLine)
{
    std::unique_lock lock(mutex_);
    // A direct send past waiting lines would overtake them. The lock stays held over the call, so
    // two senders cannot swap places either.
    if (waiting_.empty()) {
        const int error = log_->copy(std::string(sealedLine));
        if (error == 0) {
            ++counts_.sent;
            return;
        }
        lastError_ = error;
    }
    // The bound may be reached exactly: with 100 bytes allowed and 90 waiting, a line of 10 is
    // queued and one of 11 is not.
    if (waitingBytes_ + sealedLine.size() > limits_.keptBytes) {
        ++counts_.notKept;
        const auto seq = seqOf(sealedLine);
        if (!firstNotKept_)
            firstNotKept_ = seq;
        lastNotKept_ = seq;
    } else {
        waiting_.emplace_back(sealedLine);
        waitingBytes_ += sealedLine.size();
        ++counts_.failed;
    }
    lock.unlock();
    wake_.notify_all();
}

JournalCopy::Counts JournalCopy::counts() const
{
    std::lock_guard lock(mutex_);
    Counts counts = counts_;
    counts.waiting = waiting_.size();
    return counts;
}

// Entered and left with the lock held, though it is released during each send. A refused line
// stays in front and is tried first next time.
bool JournalCopy::drain(std::unique_lock<std::mutex> &lock)
{
    while (!waiting_.empty()) {
        // Sent unlocked, so that a caller never waits for the queue to drain; the line stays at
        // the front meanwhile, and the lines that come go behind it.
        const std::string line = waiting_.front();
        lock.unlock();
        const int error = log_->copy(line);
        lock.lock();
        if (error != 0) {
            lastError_ = error;
            return false;
        }
        // Nothing else removes lines, so the front is still the one just sent, even if others
        // joined meanwhile.
        waitingBytes_ -= waiting_.front().size();
        waiting_.pop_front();
        ++counts_.sent;
        ++counts_.sentLate;
    }
    return true;
}

void JournalCopy::run()
{
    std::unique_lock lock(mutex_);
    while (!stop_) {
        tell(lock);
        if (waiting_.empty()) {
            // The condition is checked before sleeping, so a line or a stop that came while tell()
            // had released the lock is not missed.
            wake_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
            continue;
        }
        // New lines do not cut this pause short; just a stop does, and it leaves the last try to
        // the destructor.
        if (wake_.wait_for(lock, limits_.retry, [this] { return stop_; }))
            break;
        drain(lock);
    }
}

std::string JournalCopy::seqRange(std::optional<std::uint64_t> first, std::optional<std::uint64_t> last) const
{
    if (!first || !last)
        return "lines without a seq";
    return *first == *last ? "seq " + std::to_string(*first)
                           : "seq " + std::to_string(*first) + " to " + std::to_string(*last);
}

// Reports and the bar's condition for what changed since the last time; called out unlocked.
void JournalCopy::tell(std::unique_lock<std::mutex> &lock)
{
    std::vector<std::string> reports;
    std::optional<StandingConditions::Condition> condition;
    const std::size_t waiting = waiting_.size();
    if (waiting > 0 && !toldFailing_) {
        reports.push_back("The system journal does not take the audit trail's lines (" +
                          std::string(std::strerror(lastError_)) + "): the panel keeps them from " +
                          seqRange(seqOf(waiting_.front()), seqOf(waiting_.front())) + " on and sends them again");
        toldFailing_ = true;
    }
    if (counts_.notKept > toldNotKeptCount_ && !toldNotKept_) {
        reports.push_back("The system journal has not taken the audit trail's lines for so long that " +
                          amount(limits_.keptBytes) + " of them wait: the lines from " +
                          seqRange(firstNotKept_, firstNotKept_) +
                          " on are not kept for it until it takes the others, and it will never have them");
        toldNotKept_ = true;
    }
    if (waiting > 0 && waiting != toldWaiting_)
        condition = StandingConditions::Condition{kConditionKey, "@Panel.JournalFailing",
                                                  "The system journal does not take the trail's lines: %1 waiting",
                                                  {std::to_string(waiting)}};
    toldWaiting_ = waiting;
    const bool caughtUp = waiting == 0 && toldFailing_;
    std::uint64_t notKept = counts_.notKept;
    if (caughtUp) {
        std::string line = "The system journal takes the audit trail's lines again: " +
                           std::to_string(counts_.sentLate) + " lines sent late so far";
        if (notKept > 0)
            line += "; " + std::to_string(notKept) + " lines never reached it: " +
                    seqRange(firstNotKept_, lastNotKept_);
        reports.push_back(line);
        toldFailing_ = false;
        toldNotKept_ = false;
        toldNotKeptCount_ = notKept;
    }
    // Built before the lock is released, as send() may move both seqs during the callbacks.
    const std::string range = seqRange(firstNotKept_, lastNotKept_);
    lock.unlock();
    for (const std::string &line : reports)
        if (report_)
            report_(line);
    if (conditions_ && condition)
        conditions_->set(*condition);
    // Both conditions share one key, so each replaces the other. notKept adds up over the whole
    // run: after a loss, a later catch-up puts the incomplete condition back instead of clearing
    // it.
    if (conditions_ && caughtUp) {
        if (notKept == 0)
            conditions_->clear(kConditionKey);
        else
            conditions_->set({kConditionKey, "@Panel.JournalIncomplete",
                              "%1 lines of the trail never reached the system journal (%2)",
                              {std::to_string(notKept), range}});
    }
    lock.lock();
}

} // namespace qph::runtime
