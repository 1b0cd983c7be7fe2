/*
 * Runs getaddrinfo on a detached thread and lets a caller wait for its answer up to a deadline or
 * until stopped. The thread and the HostLookup share one Pending record, so either may finish with
 * it first. mutex_ guards which record is current and whether lookups are stopped; the record's
 * own mutex guards the answer, and the two are never held together.
 */
#include "runtime/modbus/host_lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <system_error>
#include <thread>

namespace qph::modbus {

struct HostLookup::Pending {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool abandoned = false;
    int error = 0;
    addrinfo *found = nullptr;
    // Frees an answer nobody took, such as one that came after stop() or after the HostLookup was
    // gone.
    ~Pending()
    {
        if (found)
            ::freeaddrinfo(found);
    }
};

namespace {

int lookUp(const std::string &host, const std::string &service, int flags, addrinfo **found)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = flags;
    return ::getaddrinfo(host.c_str(), service.empty() ? nullptr : service.c_str(), &hints, found);
}

} // namespace

void HostLookup::AddressesFree::operator()(addrinfo *addresses) const
{
    ::freeaddrinfo(addresses);
}

HostLookup::HostLookup(std::string host, std::string service) : host_(std::move(host)), service_(std::move(service))
{
}

HostLookup::~HostLookup() = default;

void HostLookup::startLocked()
{
    pending_ = std::make_shared<Pending>();
    // AI_NUMERICHOST keeps getaddrinfo from asking a name server, so this call may run with mutex_
    // held. The record needs no lock yet, as no other thread has it.
    if (lookUp(host_, service_, AI_NUMERICHOST, &pending_->found) == 0) {
        pending_->done = true;
        return;
    }
    try {
        // The thread captures copies and its own share of the record, never `this`, since it may
        // outlive the HostLookup.
        std::thread([lookup = pending_, host = host_, service = service_] {
            addrinfo *found = nullptr;
            const int error = lookUp(host, service, 0, &found);
            std::lock_guard lock(lookup->mutex);
            lookup->error = error;
            lookup->found = found;
            lookup->done = true;
            lookup->answered.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        pending_->error = EAI_AGAIN; // no thread to be had: as a name server away
        pending_->done = true;
    }
}

void HostLookup::start()
{
    std::lock_guard lock(mutex_);
    if (!stopped_ && !pending_)
        startLocked();
}

HostLookup::Answer HostLookup::resolve(std::chrono::steady_clock::time_point until)
{
    Answer answer;
    std::shared_ptr<Pending> pending;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            answer.outcome = Outcome::Stopped;
            return answer;
        }
        if (!pending_)
            startLocked();
        pending = pending_;
    }

    std::unique_lock lock(pending->mutex);
    pending->answered.wait_until(lock, until, [&] { return pending->done || pending->abandoned; });
    // Tested before `done`, so that a stop wins even over an answer that has already arrived.
    if (pending->abandoned) {
        answer.outcome = Outcome::Stopped;
        return answer;
    }
    // pending_ stays set, so the next resolve goes on waiting for this same lookup.
    if (!pending->done) {
        answer.outcome = Outcome::NoAnswer;
        return answer;
    }
    answer.outcome = pending->error == 0 ? Outcome::Found : Outcome::Failed;
    answer.addresses.reset(pending->found);
    // The answer owns the list now; left here, it would be freed a second time with the record.
    pending->found = nullptr;
    lock.unlock();
    std::lock_guard own(mutex_);
    // The answer is taken, failed or not, so the next resolve looks the name up afresh.
    pending_.reset();
    return answer;
}

void HostLookup::stop()
{
    std::shared_ptr<Pending> pending;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        pending = pending_;
    }
    if (pending) {
        std::lock_guard lock(pending->mutex);
        pending->abandoned = true;
        pending->answered.notify_all();
    }
}

} // namespace qph::modbus
