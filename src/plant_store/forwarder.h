#pragma once

#include "safe_open/beneath.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qph::plant_store {

// Where the forwarder stands.
struct ForwarderStatus {
    bool connected = false;
    std::uint64_t storedSeq = 0;  // the last seq of this panel the store is known to hold
    std::uint64_t stored = 0;     // lines this forwarder stored
    std::uint64_t behind = 0;     // lines of the local trail the store does not hold yet
    std::string behindSince;      // the time of the oldest of them, as the trail writes it
    std::string problem;          // why lines wait: the store out of reach, silent, refusing; "" when none
    std::string fork;             // the store holds another line under one of this panel's seqs; "" when not
    bool operator==(const ForwarderStatus &) const = default;
};

// Sends the lines of a panel's durable local trail to the plant's store, in order, on a thread of
// its own, so that whoever writes the trail never waits for the store. On every connection it
// asks the store for the panel's last seq and goes on from there, so that a restart of either
// side loses and doubles nothing. While the store cannot be reached, or does not answer within
// the timeout, the lines wait in the local trail. A row already stored under one of the panel's
// seqs with another line is a fork: reported, never overwritten, and this panel's forwarding
// stops. The tables are those of plant_store/schema.h.
class Forwarder {
public:
    struct Settings {
        std::string conninfo;      // libpq's, several hosts and target_session_attrs=read-write allowed
        std::string panel;         // the panel's name in the store, bound to the account conninfo names
        safe_open::Folder folder;  // the run folder held open, that holds the trail
        std::string trailName = "audit.log";
        std::chrono::milliseconds timeout{5000}; // for connecting and for each statement
        std::chrono::milliseconds retry{2000};   // after a failure
        std::chrono::milliseconds reread{1000};  // looks at the trail this often without wake()
        // Told of every change of the status, on the forwarder's thread; what it throws is dropped.
        std::function<void(const ForwarderStatus &)> changed;
    };

    explicit Forwarder(Settings settings);
    // Stops the thread; a wait for the store ends at once.
    ~Forwarder();
    Forwarder(const Forwarder &) = delete;
    Forwarder &operator=(const Forwarder &) = delete;

    // A line is durable in the local trail: send it. Never waits.
    void wake();
    ForwarderStatus status() const;

private:
    struct Worker;
    std::shared_ptr<Worker> worker_;
};

} // namespace qph::plant_store
