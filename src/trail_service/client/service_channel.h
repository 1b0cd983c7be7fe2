#pragma once

#include "trail_service/wire/message.h"

#include <chrono>
#include <functional>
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
    // Told of the answer to the greeting on each new connection (its fields), and of each
    // connection lost; on the thread that asked.
    using Greeted = std::function<void(const std::optional<Message> &answer)>;
    void onGreeting(Greeted greeted);

    static constexpr std::chrono::milliseconds kAnswerTimeout{10000};

private:
    bool connectLocked(std::chrono::steady_clock::time_point deadline);
    std::optional<Message> exchangeLocked(const Message &request, std::chrono::steady_clock::time_point deadline);
    void dropLocked(std::string why);

    const std::string socketPath_;
    const Message greeting_;
    mutable std::mutex mutex_;
    int fd_ = -1;
    std::string problem_;
    Greeted greeted_;
};

} // namespace qph::trail_service
