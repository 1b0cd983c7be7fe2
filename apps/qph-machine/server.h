#pragma once

#include "machine.h"

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace qph::machine {

struct ServerSettings {
    std::chrono::milliseconds step{100}; // one step of every machine's program
    std::chrono::seconds idle{60};       // a connection that sends nothing so long is closed
    int maxConnections = 32;             // beyond it a new client closes a silent one, else the longest idle
    double seconds = 0;                  // 0: until stopped
};

// A listening TCP socket on `address` (IPv4) and `port`, or -1 with errno set.
int listenOn(const std::string &address, int port);

// Serves the machines as units 1..N on `listener` and steps their programs until `stop` is set
// or the settings' seconds have passed.
void serve(int listener, std::vector<std::unique_ptr<Machine>> &machines, const ServerSettings &settings,
           const volatile std::sig_atomic_t &stop);

} // namespace qph::machine
