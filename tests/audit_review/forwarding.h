#pragma once

#include "plant_store/forwarder.h"

#include <chrono>
#include <functional>
#include <thread>

namespace qph::test {

// Waits for `done` (checked every 20 ms) at most `limit`; whether it came.
inline bool eventually(const std::function<bool()> &done, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A forwarder's settings for a test: short waits, so that a failover or a retry shows within seconds.
inline plant_store::Forwarder::Settings quickForwarding(std::string conninfo, std::string panel, safe_open::Folder folder)
{
    using namespace std::chrono_literals;
    plant_store::Forwarder::Settings settings;
    settings.conninfo = std::move(conninfo);
    settings.panel = std::move(panel);
    settings.folder = std::move(folder);
    settings.timeout = 2s;
    settings.retry = 100ms;
    settings.reread = 100ms;
    return settings;
}

} // namespace qph::test
