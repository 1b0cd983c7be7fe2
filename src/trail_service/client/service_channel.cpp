/*
 * Carries one request at a time over a Unix socket to the trail service and brings back its
 * answer. ask() takes the lock and sets one deadline, connects and greets when there is no
 * connection, then sends and waits for the answer. The functions named Locked rely on the caller
 * holding mutex_. A negative fd_ means unconnected, and problem_ keeps the reason for the last
 * failure.
 */
#include "trail_service/client/service_channel.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qph::trail_service {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for `events` on `fd` until `deadline`; false when the time ran out or poll failed.
bool await(int fd, short events, Clock::time_point deadline)
{
    // The time left is worked out anew on each round, so a wait interrupted by signals still ends
    // at the deadline.
    for (;;) {
        // Rounded down to whole milliseconds: with 0.9 ms left this is 0, and the wait counts as
        // over.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd wait{fd, events, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left));
        // poll also reports an error or a hang-up here without being asked for it; the send or
        // recv that follows then finds out what happened.
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

ServiceChannel::ServiceChannel(std::string socketPath, Message greeting)
    : socketPath_(std::move(socketPath)), greeting_(std::move(greeting))
{
}

ServiceChannel::~ServiceChannel()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::string ServiceChannel::problem() const
{
    std::lock_guard lock(mutex_);
    return problem_;
}

std::optional<Message> ServiceChannel::takeGreeting()
{
    std::lock_guard lock(mutex_);
    // Emptied as it is read, so the greeting of one connection is handed out once.
    return std::exchange(greeted_, std::nullopt);
}

// Closes the connection and marks it gone, so that the next ask() connects and greets again.
void ServiceChannel::dropLocked(std::string why)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    problem_ = "the trail service at " + socketPath_ + " " + why;
}

bool ServiceChannel::connectLocked(Clock::time_point deadline)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, since its closing zero would have no room. copy()
    // below writes none and relies on the zeroed address.
    if (socketPath_.empty() || socketPath_.size() >= sizeof address.sun_path) {
        problem_ = "the trail service's socket path " + socketPath_ + " is no socket path";
        return false;
    }
    socketPath_.copy(address.sun_path, socketPath_.size());
    // SOCK_SEQPACKET keeps message bounds, so one send is one recv and no length has to go ahead.
    // Non-blocking, so that waiting happens in await(), where the deadline holds.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        problem_ = std::string("the trail service cannot be reached: ") + std::strerror(errno);
        return false;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        // A listener whose queue is full takes the connection when it can; a short wait for that.
        int pending = 0;
        socklen_t size = sizeof pending;
        if (error != EAGAIN || !await(fd, POLLOUT, deadline) ||
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0 || pending != 0) {
            ::close(fd);
            problem_ = "the trail service at " + socketPath_ + " cannot be reached (" +
                       std::strerror(error == EAGAIN ? (pending ? pending : ETIMEDOUT) : error) + ")";
            return false;
        }
    }
    // Set before the greeting goes, because exchangeLocked() sends on fd_.
    fd_ = fd;
    const std::optional<Message> greeted = exchangeLocked(greeting_, deadline);
    if (!greeted)
        return false;
    if (greeted->verb != answer::kOk) {
        // A service that refuses the panel's trail is as good as none for this panel.
        const std::string why = "refuses the panel's trail: " + greeted->field(0);
        dropLocked(why);
        return false;
    }
    greeted_ = greeted;
    return true;
}

std::optional<Message> ServiceChannel::exchangeLocked(const Message &request, Clock::time_point deadline, bool *unsent)
{
    std::optional<std::string> datagram = encode(request);
    if (!datagram) {
        problem_ = "the request " + request.verb + " is too long for the trail service";
        return std::nullopt;
    }
    const bool ready = await(fd_, POLLOUT, deadline);
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; without it SIGPIPE would by
    // default end the whole panel.
    const ssize_t sent = ready ? ::send(fd_, datagram->data(), datagram->size(), MSG_NOSIGNAL) : -1;
    // Kept at once, before the wiping and the close can change errno. It means something only when
    // send was tried, hence the tests of ready below.
    const int error = errno;
    // The datagram may hold a password.
    ::explicit_bzero(datagram->data(), datagram->size());
    if (sent != static_cast<ssize_t>(datagram->size())) {
        dropLocked(ready ? std::string("cannot be reached (") + std::strerror(error) + ")" : "took no request in time");
        // Only errors that show the other end gone count as unsent. A request that may have
        // arrived must not go twice, or the trail could get its line twice.
        if (unsent)
            *unsent = ready && (error == EPIPE || error == ECONNRESET || error == ENOTCONN);
        return std::nullopt;
    }
    std::vector<char> buffer(kMaxMessageBytes + 1);
    for (;;) {
        if (!await(fd_, POLLIN, deadline)) {
            // The connection has to go with the timeout: an answer arriving late would otherwise
            // be read as the answer to the next request.
            dropLocked("did not answer in time");
            return std::nullopt;
        }
        // With MSG_TRUNC recv gives the message's full length even when the buffer is shorter, so
        // one that is too long is refused instead of decoded cut off.
        const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), MSG_TRUNC);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0) {
            dropLocked("closed the connection");
            return std::nullopt;
        }
        std::string why;
        auto answer = static_cast<std::size_t>(got) > kMaxMessageBytes
                          ? std::nullopt
                          : decode(std::string_view(buffer.data(), static_cast<std::size_t>(got)), &why);
        if (!answer) {
            dropLocked("answered with no message: " + (why.empty() ? std::string("too long") : why));
            return std::nullopt;
        }
        // An answer "no" clears the problem as well; its reason is in the message itself.
        problem_.clear();
        return answer;
    }
}

std::optional<Message> ServiceChannel::ask(const Message &request, std::chrono::milliseconds timeout)
{
    std::lock_guard lock(mutex_);
    // One deadline covers connecting, greeting, the request and its second try, so a retry does
    // not lengthen the wait.
    const auto deadline = Clock::now() + timeout;
    const bool fresh = fd_ < 0;
    if (fresh && !connectLocked(deadline))
        return std::nullopt;
    bool unsent = false;
    auto answer = exchangeLocked(request, deadline, &unsent);
    // A connection the service closed since the last request (it restarted) takes nothing: the
    // request goes once more on a new one, so that the restart costs no answer.
    if (!answer && unsent && !fresh && connectLocked(deadline))
        answer = exchangeLocked(request, deadline);
    return answer;
}

} // namespace qph::trail_service
