#pragma once

#include "trail_service/wire/message.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace qph::trail_service {

// A panel's connection to the trail service: one request at a time, each answered before the
// next goes. It connects when asked and not connected, and greets the service first with the
// request that opens the panel's trail; a service that cannot be reached, or does not answer in
// time, leaves it unconnected until the next request tries again. Safe to use from any thread.
class ServiceChannel {
public:
    ServiceChannel(std::string socketPath, Message greeting);
    ~ServiceChannel();
    ServiceChannel(const ServiceChannel &) = delete;
    ServiceChannel &operator=(const ServiceChannel &) = delete;

    const std::string &socketPath() const { return socketPath_; }

    // The service's answer to `request`; nullopt when it cannot be reached or did not answer
    // within `timeout`, with problem() saying why. An answer "no" is an answer.
    std::optional<Message> ask(const Message &request, std::chrono::milliseconds timeout = kAnswerTimeout);
    // Why the last request had no answer; "" after one that had.
    std::string problem() const;
    // The answer to the greeting of the connection made since the last call; nullopt when none
    // was made.
    std::optional<Message> takeGreeting();

    static constexpr std::chrono::milliseconds kAnswerTimeout{10000};

private:
    bool connectLocked(std::chrono::steady_clock::time_point deadline);
    // `unsent` tells a request that never left, so that it may go again on a new connection.
    std::optional<Message> exchangeLocked(const Message &request, std::chrono::steady_clock::time_point deadline,
                                          bool *unsent = nullptr);
    void dropLocked(std::string why);

    const std::string socketPath_;
    const Message greeting_;
    mutable std::mutex mutex_;
    int fd_ = -1;
    std::string problem_;
    std::optional<Message> greeted_;
};

} // namespace qph::trail_service
