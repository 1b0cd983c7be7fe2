#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

struct addrinfo;

namespace qph::modbus {

// A controller's host looked up (getaddrinfo, any family, TCP) on a thread of its own, so that
// whoever needs the answer can give up on it: at a deadline, or when another thread stops it. A
// name server that never answers then holds only that thread, which ends with the lookup. An
// address written as numbers is taken at once, without a thread.
class HostLookup {
public:
    struct AddressesFree {
        void operator()(addrinfo *addresses) const;
    };
    using Addresses = std::unique_ptr<addrinfo, AddressesFree>;
    enum class Outcome { Found, Failed, NoAnswer, Stopped };
    struct Answer {
        Outcome outcome = Outcome::Failed;
        Addresses addresses; // with Found
    };

    // `service` is a port number, or empty for the addresses alone.
    HostLookup(std::string host, std::string service);
    HostLookup(const HostLookup &) = delete;
    HostLookup &operator=(const HostLookup &) = delete;
    ~HostLookup(); // never waits: a lookup still running ends on its own thread

    // Starts the lookup unless one is running or answered and not yet taken; never waits.
    void start();
    // Starts the lookup, or goes on waiting for the one an earlier call left running (its answer
    // is then as fresh as a new lookup's would be), until `until` or stop(). One thread at a time.
    Answer resolve(std::chrono::steady_clock::time_point until);
    // From any thread: resolve returns Stopped at once, now and from then on.
    void stop();

    const std::string &host() const { return host_; }

private:
    struct Pending;
    void startLocked(); // with mutex_ held and no lookup pending
    const std::string host_;
    const std::string service_;
    std::mutex mutex_;
    bool stopped_ = false;
    std::shared_ptr<Pending> pending_; // the lookup running, or answered and not yet taken
};

} // namespace qph::modbus
