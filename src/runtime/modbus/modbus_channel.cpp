#include "runtime/modbus/modbus_channel.h"

#include <modbus.h>

#include <arpa/inet.h>
#include <cerrno>

#include <algorithm>

namespace qph::modbus {

using Clock = std::chrono::steady_clock;

struct ModbusChannel::WriteRequest {
    enum class State { Queued, Sending, Done, Cancelled };
    std::uint16_t address;
    std::vector<std::uint16_t> words;
    Clock::time_point deadline;
    State state = State::Queued;
    std::string error;
};

namespace {

std::string ms(Milliseconds value)
{
    return std::to_string(value.count()) + " ms";
}

void setTimeout(modbus_t *ctx, Milliseconds timeout, bool bytes)
{
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    auto sec = std::uint32_t(us / 1000000), usec = std::uint32_t(us % 1000000);
    modbus_set_response_timeout(ctx, sec, usec);
    if (bytes)
        modbus_set_byte_timeout(ctx, sec, usec);
}

bool isException(int error)
{
    return error >= EMBXILFUN && error <= EMBXGTAR;
}

// Why a request failed; a timeout may come without a useful errno (a timed-out connect leaves
// EINPROGRESS behind, or nothing), so those all read as the timeout they are.
std::string reason(int error, Milliseconds timeout, const char *what)
{
    if (error == 0 || error == EINPROGRESS || error == ETIMEDOUT || error == EAGAIN)
        return std::string("no ") + what + " within " + ms(timeout);
    return modbus_strerror(error);
}

// The context of one connection, owned and used by the channel thread alone.
struct Link {
    modbus_t *ctx = nullptr;
    Link() = default;
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;
    ~Link() { close(); }
    void close()
    {
        if (ctx) {
            modbus_close(ctx);
            modbus_free(ctx);
            ctx = nullptr;
        }
    }
    explicit operator bool() const { return ctx != nullptr; }

    // Connects, or gives the reason why not. libmodbus's own recovery stays off: it reconnects
    // inside a request without a bound on the time, so the thread reconnects itself.
    std::string connect(const ControllerConfig &config)
    {
        close();
        in_addr numeric{};
        if (inet_pton(AF_INET, config.host.c_str(), &numeric) == 1)
            ctx = modbus_new_tcp(config.host.c_str(), config.port);
        else
            ctx = modbus_new_tcp_pi(config.host.c_str(), std::to_string(config.port).c_str());
        if (!ctx)
            return modbus_strerror(errno);
        modbus_set_error_recovery(ctx, MODBUS_ERROR_RECOVERY_NONE);
        if (modbus_set_slave(ctx, config.unit) == -1) {
            std::string why = modbus_strerror(errno);
            close();
            return why;
        }
        // libmodbus bounds its connect by the response timeout.
        setTimeout(ctx, config.timing.connectTimeout, false);
        errno = 0;
        if (modbus_connect(ctx) == -1) {
            std::string why = reason(errno, config.timing.connectTimeout, "connection");
            close();
            return why;
        }
        setTimeout(ctx, config.timing.responseTimeout, true);
        return {};
    }
};

} // namespace

ModbusChannel::ModbusChannel(ControllerConfig config)
    : config_(std::move(config)), first_(config_.firstAddress()), length_(config_.blockLength()),
      image_(length_, 0), thread_([this] { run(); })
{
}

ModbusChannel::~ModbusChannel()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

ImageRead ModbusChannel::read(std::uint16_t address, std::uint16_t count) const
{
    ImageRead result;
    std::lock_guard lock(mutex_);
    if (!connected_) {
        result.error = "Controller " + config_.label() + " unreachable: " + lastError_;
    } else if (!haveImage_) {
        result.error = "Controller " + config_.label() + ": " + lastError_;
    } else if (Clock::now() - imageTime_ > config_.timing.staleAfter) {
        result.error = "Controller " + config_.label() + ": value older than " + ms(config_.timing.staleAfter);
    } else if (address < first_ || address + count > first_ + length_) {
        result.error = "Controller " + config_.label() + ": register " + std::to_string(address) + " is not polled";
    } else {
        result.ok = true;
        auto begin = image_.begin() + (address - first_);
        result.registers.assign(begin, begin + count);
    }
    return result;
}

std::string ModbusChannel::write(std::uint16_t address, std::vector<std::uint16_t> words)
{
    auto request = std::make_shared<WriteRequest>();
    request->address = address;
    request->words = std::move(words);
    const std::string target = "Controller " + config_.label() + ": write to register " + std::to_string(address);

    std::unique_lock lock(mutex_);
    if (!connected_) {
        ++stats_.writesFailed;
        return "Controller " + config_.label() + " unreachable: " + lastError_;
    }
    request->deadline = Clock::now() + config_.timing.writeTimeout;
    queue_.push_back(request);
    wake_.notify_all();
    auto done = [&] { return request->state == WriteRequest::State::Done; };
    imageChanged_.wait_until(lock, request->deadline, done);
    if (request->state == WriteRequest::State::Queued) {
        // Withdrawn before it was sent: it can never arrive late.
        request->state = WriteRequest::State::Cancelled;
        request->error = target + " not confirmed within " + ms(config_.timing.writeTimeout);
    } else if (!done()) {
        // On the wire already: its reply comes within the response timeout for its first byte
        // and the byte timeout (set to the same) for the rest.
        imageChanged_.wait_until(lock, request->deadline + 2 * config_.timing.responseTimeout, done);
        if (!done())
            request->error = target + " not confirmed within " + ms(config_.timing.writeTimeout);
    }
    ++(request->error.empty() ? stats_.writesConfirmed : stats_.writesFailed);
    return request->error;
}

bool ModbusChannel::waitForImage(Milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return imageChanged_.wait_for(lock, timeout, [&] { return connected_ && haveImage_; });
}

ChannelStats ModbusChannel::stats() const
{
    std::lock_guard lock(mutex_);
    return stats_;
}

// Called with mutex_ held.
void ModbusChannel::failQueued(const std::string &why)
{
    for (auto &request : queue_)
        if (request->state == WriteRequest::State::Queued) {
            request->state = WriteRequest::State::Done;
            request->error = why;
        }
    queue_.clear();
    imageChanged_.notify_all();
}

void ModbusChannel::run()
{
    const Timing &timing = config_.timing;
    Link link;
    Milliseconds backoff = timing.reconnectMin;
    Clock::time_point nextConnect = Clock::now(), nextPoll = Clock::now();
    std::vector<std::uint16_t> block(length_);

    auto drop = [&](const std::string &why) {
        link.close();
        std::lock_guard lock(mutex_);
        connected_ = false;
        haveImage_ = false;
        lastError_ = why;
        failQueued("Controller " + config_.label() + " unreachable: " + why);
        nextConnect = Clock::now() + backoff;
        backoff = std::min(backoff * 2, timing.reconnectMax);
    };

    for (;;) {
        {
            std::unique_lock lock(mutex_);
            auto until = link ? nextPoll : nextConnect;
            wake_.wait_until(lock, until, [&] { return stop_ || (link && !queue_.empty()); });
            if (stop_) {
                failQueued("Controller " + config_.label() + ": channel closed");
                connected_ = false;
                return;
            }
        }

        if (!link) {
            if (Clock::now() < nextConnect)
                continue;
            std::string why = link.connect(config_);
            if (!link) {
                {
                    std::lock_guard lock(mutex_);
                    ++stats_.connectFailures;
                }
                drop(why);
                continue;
            }
            backoff = timing.reconnectMin;
            nextPoll = Clock::now();
            std::lock_guard lock(mutex_);
            ++stats_.connects;
            connected_ = true;
            lastError_ = "no block read yet";
        }

        // Writes go first: an operator's answer should not wait behind a poll.
        for (;;) {
            std::shared_ptr<WriteRequest> request;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty())
                    break;
                request = queue_.front();
                queue_.pop_front();
                if (request->state != WriteRequest::State::Queued)
                    continue;
                if (Clock::now() + timing.responseTimeout > request->deadline) {
                    // Its writer stops waiting before a reply could come: do not send it at all.
                    request->state = WriteRequest::State::Done;
                    request->error = "Controller " + config_.label() + ": write to register " +
                                     std::to_string(request->address) + " not confirmed within " +
                                     ms(timing.writeTimeout);
                    imageChanged_.notify_all();
                    continue;
                }
                request->state = WriteRequest::State::Sending;
            }
            const int count = int(request->words.size());
            errno = 0;
            int rc = count == 1 ? modbus_write_register(link.ctx, request->address, request->words[0])
                                : modbus_write_registers(link.ctx, request->address, count, request->words.data());
            int error = errno;
            const bool written = rc == count;
            const bool linkLost = !written && !isException(error);
            {
                std::lock_guard lock(mutex_);
                request->state = WriteRequest::State::Done;
                if (written) {
                    // The controller now holds what was written: the image says so until the
                    // next read, so nobody answers twice from an old word.
                    for (int i = 0; i < count; ++i) {
                        int at = request->address + i - first_;
                        if (at >= 0 && at < length_)
                            image_[std::size_t(at)] = request->words[std::size_t(i)];
                    }
                } else {
                    request->error = "Controller " + config_.label() + ": write to register " +
                                     std::to_string(request->address) + " failed: " +
                                     reason(error, timing.responseTimeout, "confirmation");
                }
                imageChanged_.notify_all();
            }
            if (linkLost) {
                drop(reason(error, timing.responseTimeout, "response"));
                break;
            }
        }
        if (!link || Clock::now() < nextPoll)
            continue;

        const auto started = Clock::now();
        nextPoll = started + timing.pollInterval;
        errno = 0;
        int rc = modbus_read_registers(link.ctx, first_, length_, block.data());
        int error = errno;
        if (rc == length_) {
            std::lock_guard lock(mutex_);
            image_ = block;
            imageTime_ = Clock::now();
            haveImage_ = true;
            ++stats_.polls;
            imageChanged_.notify_all();
        } else if (isException(error)) {
            std::lock_guard lock(mutex_);
            haveImage_ = false;
            lastError_ = std::string("block read failed: ") + modbus_strerror(error);
            ++stats_.pollFailures;
        } else {
            {
                std::lock_guard lock(mutex_);
                ++stats_.pollFailures;
            }
            drop(reason(error, timing.responseTimeout, "response"));
        }
    }
}

} // namespace qph::modbus
