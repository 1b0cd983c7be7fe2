#include "runtime/modbus/modbus_channel.h"

#include "runtime/modbus/modbus_exchange.h"

#include <modbus.h>

#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

namespace qph::modbus {

using Clock = std::chrono::steady_clock;

struct ModbusChannel::WriteRequest {
    enum class State { Queued, Sending, Done, Cancelled };
    std::uint16_t address;
    std::vector<std::uint16_t> words;
    std::uint64_t decidedFrom;
    Clock::time_point deadline;
    State state = State::Queued;
    WriteResult result;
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

// The exceptions by which a controller says it has not acted on a request: illegal function,
// address or value, busy. After any other (a device failure, say) it may have.
bool leftUndone(int exception)
{
    return exception == 1 || exception == 2 || exception == 3 || exception == 6;
}

// A connection starts the back-off afresh once it has lived and read this long: as long as the
// longest delay, so a server that accepts and then breaks every connection is never tried more
// often than that delay allows.
Milliseconds settledAfter(const Timing &timing)
{
    return std::max(timing.reconnectMax, 5 * timing.pollInterval);
}

// Why a request failed; a timeout may come without a useful errno (a timed-out connect leaves
// EINPROGRESS behind, or nothing), so those all read as the timeout they are.
std::string reason(int error, Milliseconds timeout, const char *what)
{
    if (error == 0 || error == EINPROGRESS || error == ETIMEDOUT || error == EAGAIN)
        return std::string("no ") + what + " within " + ms(timeout);
    return modbus_strerror(error);
}

// The first of `found`, the controller's addresses, that takes a connection within the connect
// timeout: a non-blocking socket, as libmodbus makes its own; -1 with errno set when none does.
// `publish` learns each socket before its wait, and -1 before it is closed.
int connectSocket(const ControllerConfig &config, const addrinfo *found, const std::function<void(int)> &publish)
{
    const auto until = Clock::now() + config.timing.connectTimeout;
    int error = ETIMEDOUT;
    for (const addrinfo *at = found; at; at = at->ai_next) {
        const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
        if (fd == -1) {
            error = errno;
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        publish(fd);
        int rc = ::connect(fd, at->ai_addr, at->ai_addrlen);
        if (rc == -1 && errno == EINPROGRESS) {
            const auto left = std::chrono::duration_cast<Milliseconds>(until - Clock::now()).count();
            pollfd wait{fd, POLLOUT, 0};
            rc = ::poll(&wait, 1, int(std::max<long long>(left, 0)));
            if (rc == 1) {
                socklen_t length = sizeof error;
                error = 0;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                rc = error == 0 ? 0 : -1;
            } else {
                error = rc == 0 ? ETIMEDOUT : errno;
                rc = -1;
            }
        } else if (rc == -1) {
            error = errno;
        }
        if (rc == 0)
            return fd;
        publish(-1);
        ::close(fd);
        if (Clock::now() >= until)
            break;
    }
    errno = error;
    return -1;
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
    // inside a request without a bound on the time, so the thread reconnects itself. The socket
    // is connected here rather than by libmodbus, so that `publish` learns it before the wait:
    // stopping shuts it down, which ends the wait at once. The host's name is looked up within
    // the connect timeout too; stopping ends that wait as well (HostLookup::stop).
    std::string connect(const ControllerConfig &config, HostLookup &lookup, const std::function<void(int)> &publish)
    {
        close();
        ctx = modbus_new_tcp_pi(config.host.c_str(), std::to_string(config.port).c_str());
        if (!ctx)
            return modbus_strerror(errno);
        modbus_set_error_recovery(ctx, MODBUS_ERROR_RECOVERY_NONE);
        if (modbus_set_slave(ctx, config.unit) == -1) {
            std::string why = modbus_strerror(errno);
            close();
            return why;
        }
        const HostLookup::Answer answer = lookup.resolve(Clock::now() + config.timing.connectTimeout);
        if (answer.outcome == HostLookup::Outcome::NoAnswer || answer.outcome == HostLookup::Outcome::Stopped) {
            close();
            return answer.outcome == HostLookup::Outcome::Stopped
                       ? "channel closed"
                       : "no answer to the lookup of " + config.host + " within " + ms(config.timing.connectTimeout);
        }
        int fd = -1;
        errno = ECONNREFUSED; // as libmodbus reports a name it cannot resolve
        if (answer.outcome == HostLookup::Outcome::Found) {
            errno = 0;
            fd = connectSocket(config, answer.addresses.get(), publish);
        }
        if (fd == -1) {
            std::string why = reason(errno, config.timing.connectTimeout, "connection");
            close();
            return why;
        }
        modbus_set_socket(ctx, fd);
        setTimeout(ctx, config.timing.responseTimeout, true);
        return {};
    }
};

std::string unreachable(const std::string &controller, const std::string &why)
{
    return controller + " unreachable: " + why;
}

std::string invalidReply(const std::string &why)
{
    return "invalid reply (" + why + ")";
}

} // namespace

struct ModbusChannel::Connection {
    explicit Connection(const ControllerConfig &config)
        : controller("Controller " + config.label()), backoff(config.timing.reconnectMin)
    {
    }
    const std::string controller;
    Link link;
    std::uint16_t transaction = 0; // the last request's id: each request takes the next, across links
    Milliseconds backoff;
    Clock::time_point nextConnect = Clock::now(), nextPoll = Clock::now(), connectedAt;
    // The heartbeat register as last read, and when it last changed; kept across reconnects, so
    // that a halted program is not taken as running again because its link was lost meanwhile.
    std::optional<std::uint16_t> beat;
    Clock::time_point beatChanged;
};

ModbusChannel::ModbusChannel(ControllerConfig config)
    : config_(std::move(config)), first_(config_.firstAddress()), length_(config_.blockLength()),
      down_("Controller " + config_.label() + " unreachable: not connected yet"), image_(length_, 0),
      lookup_(config_.host, std::to_string(config_.port)),
      thread_([this] { run(); })
{
}

ModbusChannel::~ModbusChannel()
{
    requestStop();
    thread_.join();
}

void ModbusChannel::requestStop()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // A shut-down socket ends a blocked select or recv at once; the thread then finds stop_.
    std::lock_guard lock(socketMutex_);
    stopping_ = true;
    if (socket_ != -1)
        ::shutdown(socket_, SHUT_RDWR);
    lookup_.stop();
}

// The socket is published and withdrawn under socketMutex_, so requestStop never shuts down a
// descriptor that has been closed and handed to someone else.
void ModbusChannel::publishSocket(int fd)
{
    std::lock_guard lock(socketMutex_);
    socket_ = fd;
    // Stopped before the socket was known: its connect and requests must not block either.
    if (stopping_ && socket_ != -1)
        ::shutdown(socket_, SHUT_RDWR);
}

void ModbusChannel::closeLink(Connection &connection)
{
    std::lock_guard lock(socketMutex_);
    socket_ = -1;
    connection.link.close();
}

ImageRead ModbusChannel::read(std::uint16_t address, std::uint16_t count) const
{
    ImageRead result;
    std::lock_guard lock(mutex_);
    if (!connected_) {
        result.error = down_;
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
        result.blockRead = imageFrom_;
        result.readAt = imageSince_;
    }
    return result;
}

// Called with mutex_ held and the link up.
std::string ModbusChannel::notCurrent(std::uint64_t decidedFrom) const
{
    if (!haveImage_)
        return "no current values (" + lastError_ + ")";
    if (Clock::now() - imageTime_ > config_.timing.staleAfter)
        return "no current values (older than " + ms(config_.timing.staleAfter) + ")";
    if (decidedFrom != 0 && lastFailure_ > decidedFrom)
        return "the value it was decided from is older than a failed block read";
    return {};
}

std::string ModbusChannel::writeTarget(std::uint16_t address) const
{
    return "Controller " + config_.label() + ": write to register " + std::to_string(address);
}

// Called with mutex_ held.
std::string ModbusChannel::refusalLocked(std::uint16_t address, std::uint64_t decidedFrom) const
{
    // Once stopping, no thread would take it off the queue.
    if (stop_)
        return writeTarget(address) + " not sent: the channel is closing";
    if (!connected_)
        return down_;
    if (std::string why = notCurrent(decidedFrom); !why.empty())
        return writeTarget(address) + " refused: " + why;
    return {};
}

std::string ModbusChannel::refusal(std::uint16_t address, std::uint64_t decidedFrom) const
{
    std::lock_guard lock(mutex_);
    return refusalLocked(address, decidedFrom);
}

WriteResult ModbusChannel::write(std::uint16_t address, std::vector<std::uint16_t> words, std::uint64_t decidedFrom)
{
    auto request = std::make_shared<WriteRequest>();
    request->address = address;
    request->words = std::move(words);
    request->decidedFrom = decidedFrom;
    const std::string target = writeTarget(address);
    WriteResult &result = request->result;

    std::unique_lock lock(mutex_);
    if (std::string why = refusalLocked(address, decidedFrom); !why.empty()) {
        result.error = why;
    } else {
        request->deadline = Clock::now() + config_.timing.writeTimeout;
        queue_.push_back(request);
        wake_.notify_all();
        auto done = [&] { return request->state == WriteRequest::State::Done; };
        imageChanged_.wait_until(lock, request->deadline, done);
        if (request->state == WriteRequest::State::Queued) {
            // Withdrawn before it was sent: it can never arrive late.
            request->state = WriteRequest::State::Cancelled;
            result.error = target + " not sent within " + ms(config_.timing.writeTimeout);
        } else if (!done()) {
            // On the wire already: its reply comes within the response timeout for its first byte
            // and the byte timeout (set to the same) for the rest.
            imageChanged_.wait_until(lock, request->deadline + 2 * config_.timing.responseTimeout, done);
            if (!done())
                result = {WriteStatus::Unconfirmed, target + " unconfirmed: not confirmed within " +
                                                        ms(config_.timing.writeTimeout)};
        }
    }
    switch (result.status) {
    case WriteStatus::Confirmed: ++stats_.writesConfirmed; break;
    case WriteStatus::Unconfirmed: ++stats_.writesUnconfirmed; [[fallthrough]];
    case WriteStatus::Refused: ++stats_.writesFailed; break;
    }
    return result;
}

bool ModbusChannel::waitForImage(Milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return imageChanged_.wait_for(lock, timeout, [&] { return connected_ && haveImage_; });
}

std::uint64_t ModbusChannel::lastFailure() const
{
    std::lock_guard lock(mutex_);
    return lastFailure_;
}

ChannelStats ModbusChannel::stats() const
{
    std::lock_guard lock(mutex_);
    return stats_;
}

// Called with mutex_ held: the image is one the operator may go by.
bool ModbusChannel::currentLocked() const
{
    return (connected_ || resetting_) && haveImage_ && Clock::now() - imageTime_ <= config_.timing.staleAfter;
}

LinkState ModbusChannel::linkState() const
{
    std::lock_guard lock(mutex_);
    if (currentLocked())
        return {LinkState::Kind::Up, imageSince_};
    if (!inOutage_) // aged without a failure
        return {LinkState::Kind::Stale, imageSince_};
    const bool answering = connected_ && outageAnswered_ && !outageLost_;
    return {answering ? LinkState::Kind::Stale : LinkState::Kind::Unreachable, outageSince_};
}

void ModbusChannel::reportTo(std::function<void(const std::string &)> report)
{
    std::lock_guard lock(mutex_);
    report_ = std::move(report);
}

// Called with mutex_ held, for each failure: the first one dates the outage.
void ModbusChannel::failedLocked(bool linkLost)
{
    if (!inOutage_) {
        inOutage_ = true;
        outageSince_ = std::chrono::system_clock::now();
        outageLost_ = outageAnswered_ = false;
    }
    outageLost_ = outageLost_ || linkLost;
}

// Called with mutex_ held. What is still queued was never sent.
void ModbusChannel::failQueued(const std::string &why)
{
    for (auto &request : queue_)
        if (request->state == WriteRequest::State::Queued) {
            request->state = WriteRequest::State::Done;
            request->result = {WriteStatus::Refused, why};
        }
    queue_.clear();
    imageChanged_.notify_all();
}

void ModbusChannel::run()
{
    Connection connection(config_);
    while (waitForWork(connection)) {
        if (!connection.link && !connect(connection))
            continue;
        // Writes go first: an operator's answer should not wait behind a poll.
        sendWrites(connection);
        if (connection.link && Clock::now() >= connection.nextPoll)
            poll(connection);
    }
    closeLink(connection);
}

// Waits for the time to connect or poll, or for a write; false once the channel stops.
bool ModbusChannel::waitForWork(const Connection &connection)
{
    std::unique_lock lock(mutex_);
    const auto until = connection.link ? connection.nextPoll : connection.nextConnect;
    wake_.wait_until(lock, until, [&] { return stop_ || (connection.link && !queue_.empty()); });
    if (!stop_)
        return true;
    failQueued(connection.controller + ": channel closed");
    connected_ = false;
    return false;
}

// Connects once the back-off allows it; true with the link up.
bool ModbusChannel::connect(Connection &connection)
{
    if (Clock::now() < connection.nextConnect)
        return false;
    const std::string why = connection.link.connect(config_, lookup_, [this](int fd) { publishSocket(fd); });
    if (!connection.link) {
        {
            std::lock_guard lock(mutex_);
            ++stats_.connectFailures;
        }
        drop(connection, unreachable(connection.controller, why));
        return false;
    }
    // The back-off holds until the connection has proved itself (settledAfter).
    connection.connectedAt = connection.nextPoll = Clock::now();
    std::lock_guard lock(mutex_);
    ++stats_.connects;
    connected_ = true;
    resetting_ = false;
    lastError_ = "no block read yet";
    return true;
}

// Sends the queued writes in turn, until none is left or the link is lost.
void ModbusChannel::sendWrites(Connection &connection)
{
    for (;;) {
        std::string target;
        const std::shared_ptr<WriteRequest> request = nextWrite(connection.controller, target);
        if (!request)
            return;
        Request write = writeRequest(config_.unit, request->address, request->words);
        write.anyUnit = config_.acceptAnyUnit;
        write.transaction = ++connection.transaction;
        const Reply reply = exchange(connection.link.ctx, write);
        settleWrite(*request, reply, target);
        if (reply.kind == Reply::Kind::Invalid || reply.kind == Reply::Kind::Failed) {
            lost(connection, reply);
            return;
        }
    }
}

// The next queued write that may still go out, marked as sending, with what it writes to in
// `target`; nullptr when the queue is empty. Those that may not go out are refused on the way.
std::shared_ptr<ModbusChannel::WriteRequest> ModbusChannel::nextWrite(const std::string &controller,
                                                                      std::string &target)
{
    const Timing &timing = config_.timing;
    std::lock_guard lock(mutex_);
    while (!queue_.empty()) {
        std::shared_ptr<WriteRequest> request = queue_.front();
        queue_.pop_front();
        if (request->state != WriteRequest::State::Queued)
            continue;
        target = controller + ": write to register " + std::to_string(request->address);
        // A poll may have failed since the write was queued.
        std::string refusal;
        if (Clock::now() + timing.responseTimeout > request->deadline)
            // Its writer stops waiting before a reply could come: do not send it at all.
            refusal = " not sent within " + ms(timing.writeTimeout);
        else if (std::string why = notCurrent(request->decidedFrom); !why.empty())
            refusal = " refused: " + why;
        if (!refusal.empty()) {
            request->state = WriteRequest::State::Done;
            request->result = {WriteStatus::Refused, target + refusal};
            imageChanged_.notify_all();
            continue;
        }
        request->state = WriteRequest::State::Sending;
        return request;
    }
    return nullptr;
}

// The write's result, from the controller's reply.
void ModbusChannel::settleWrite(WriteRequest &request, const Reply &reply, const std::string &target)
{
    std::lock_guard lock(mutex_);
    stats_.writesSent += reply.sent;
    request.state = WriteRequest::State::Done;
    WriteResult &result = request.result;
    switch (reply.kind) {
    case Reply::Kind::Valid:
        result.status = WriteStatus::Confirmed;
        // The controller now holds what was written: the image says so until the
        // next read, so nobody answers twice from an old word.
        for (std::size_t i = 0; i < request.words.size(); ++i) {
            int at = request.address + int(i) - first_;
            if (at >= 0 && at < length_)
                image_[std::size_t(at)] = request.words[i];
        }
        break;
    case Reply::Kind::Exception:
        result = {leftUndone(reply.exception) ? WriteStatus::Refused : WriteStatus::Unconfirmed,
                  target + " failed: " + reply.why};
        break;
    case Reply::Kind::Invalid:
        ++stats_.invalidReplies;
        result = {reply.sent ? WriteStatus::Unconfirmed : WriteStatus::Refused,
                  target + (reply.sent ? " unconfirmed: " : " not sent: ") + invalidReply(reply.why)};
        break;
    case Reply::Kind::Failed:
        result = reply.sent ? WriteResult{WriteStatus::Unconfirmed,
                                          target + " unconfirmed: " +
                                              reason(reply.error, config_.timing.responseTimeout, "confirmation")}
                            : WriteResult{WriteStatus::Refused, target + " not sent: " + modbus_strerror(reply.error)};
        break;
    }
    imageChanged_.notify_all();
}

// Reads the block into the image. An exception from the controller keeps the link; no reply drops it.
void ModbusChannel::poll(Connection &connection)
{
    const Timing &timing = config_.timing;
    connection.nextPoll = Clock::now() + timing.pollInterval;
    Request read = readRequest(config_.unit, first_, length_);
    read.anyUnit = config_.acceptAnyUnit;
    read.transaction = ++connection.transaction;
    const Reply reply = exchange(connection.link.ctx, read);
    if (reply.kind == Reply::Kind::Valid && !beating(connection, reply.registers)) {
        // The program has stopped: its values are as good as a failed read's.
        std::lock_guard lock(mutex_);
        haveImage_ = false;
        lastError_ = "heartbeat register " + std::to_string(config_.heartbeat->address) + " unchanged for " +
                     ms(config_.heartbeat->staleAfter);
        lastFailure_ = ++sequence_;
        ++stats_.pollFailures;
        // An outage of a controller that still answers, dated from its first such read.
        failedLocked(false);
        outageAnswered_ = true;
    } else if (reply.kind == Reply::Kind::Valid) {
        std::lock_guard lock(mutex_);
        image_ = reply.registers;
        imageTime_ = Clock::now();
        imageSince_ = std::chrono::system_clock::now();
        haveImage_ = true;
        inOutage_ = false;
        imageFrom_ = ++sequence_;
        ++stats_.polls;
        if (imageTime_ - connection.connectedAt >= settledAfter(timing))
            connection.backoff = timing.reconnectMin;
        imageChanged_.notify_all();
    } else if (reply.kind == Reply::Kind::Exception) {
        std::lock_guard lock(mutex_);
        haveImage_ = false;
        lastError_ = "block read failed: " + reply.why;
        lastFailure_ = ++sequence_;
        ++stats_.pollFailures;
        failedLocked(false);
        outageAnswered_ = true;
    } else {
        {
            std::lock_guard lock(mutex_);
            ++stats_.pollFailures;
            if (reply.kind == Reply::Kind::Invalid)
                ++stats_.invalidReplies;
        }
        lost(connection, reply);
    }
}

// Whether the controller's program runs: its heartbeat register (if it has one) has changed
// within the heartbeat's limit.
bool ModbusChannel::beating(Connection &connection, const std::vector<std::uint16_t> &registers)
{
    if (!config_.heartbeat)
        return true;
    const std::uint16_t word = registers[config_.heartbeat->address - first_];
    const auto now = Clock::now();
    if (connection.beat != word) {
        connection.beat = word;
        connection.beatChanged = now;
    }
    return now - connection.beatChanged < config_.heartbeat->staleAfter;
}

// Closes the link and fails what is queued; `why` is how reads and writes report the link being
// down. After a `reset` the image, matched reply by reply, still counts for the link's state
// until the staleness limit (reads fail until the reconnect, and no answer decided from it goes
// out until a block read on the new link).
void ModbusChannel::drop(Connection &connection, const std::string &why, bool reset)
{
    closeLink(connection);
    std::lock_guard lock(mutex_);
    resetting_ = reset && (connected_ || resetting_);
    connected_ = false;
    haveImage_ = haveImage_ && resetting_;
    lastFailure_ = ++sequence_;
    failedLocked(true);
    down_ = why;
    failQueued(why);
    connection.nextConnect = Clock::now() + connection.backoff;
    connection.backoff = std::min(connection.backoff * 2, config_.timing.reconnectMax);
}

// After a reply that is invalid or missing, nothing more on this link can be trusted.
void ModbusChannel::lost(Connection &connection, const Reply &reply)
{
    if (reply.kind != Reply::Kind::Invalid) {
        drop(connection, unreachable(connection.controller, reason(reply.error, config_.timing.responseTimeout, "response")));
        return;
    }
    const std::string why = connection.controller + ": " + invalidReply(reply.why) + ", link reset";
    drop(connection, why, true);
    std::function<void(const std::string &)> report;
    std::uint64_t resets = 0;
    {
        std::lock_guard lock(mutex_);
        report = report_;
        resets = stats_.invalidReplies;
    }
    if (report)
        report(why + " (" + std::to_string(resets) + (resets == 1 ? " time)" : " times)"));
}

} // namespace qph::modbus
