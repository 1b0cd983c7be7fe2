#include "server.h"

#include "frame.h"
#include "requests.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace qph::machine {

namespace {

using Clock = std::chrono::steady_clock;

// A client that leaves this much of its replies unread is not reading them at all.
constexpr std::size_t MaxPendingReply = 64 * 1024;

// One client: what it sent that is not a whole request yet, and what it has not taken of its
// replies. One event loop serves them all, so that no client waits on another's bytes.
struct Connection {
    int fd = -1;
    FrameReader requests;
    std::vector<std::uint8_t> pending;
    Clock::time_point lastHeard;
    bool spoken = false; // has sent a whole request
    // Set by close; the entry itself stays in the list until serve removes it, so that indices
    // stay valid during a round.
    bool closed = false;
};

void close(Connection &connection)
{
    // A second call must not reach ::close: the kernel may have given the same number to a newer
    // client by then.
    if (!connection.closed)
        ::close(connection.fd);
    connection.closed = true;
}

void sendPending(Connection &connection)
{
    // Sends until everything is out or the socket's buffer is full. What is left waits for the
    // POLLOUT that serve asks for while pending is not empty.
    while (!connection.pending.empty()) {
        const ssize_t sent = ::send(connection.fd, connection.pending.data(), connection.pending.size(), MSG_NOSIGNAL);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0) {
            close(connection);
            return;
        }
        connection.pending.erase(connection.pending.begin(), connection.pending.begin() + sent);
    }
    // Checked after sending, so only bytes the socket has refused count against the limit.
    if (connection.pending.size() > MaxPendingReply)
        close(connection);
}

void queueReply(Connection &connection, const Frame &request, const std::vector<std::uint8_t> &pdu)
{
    // The header's length covers the unit byte as well as the PDU: a PDU of 5 bytes gives 6, and
    // the whole reply takes 12.
    const int length = int(pdu.size()) + 1;
    // The transaction number is returned as received, so that a client with several open requests
    // can match the replies. The two zeros are the protocol number.
    const std::uint8_t header[] = {std::uint8_t(request.transaction >> 8), std::uint8_t(request.transaction), 0, 0,
                                   std::uint8_t(length >> 8), std::uint8_t(length), request.unit};
    connection.pending.insert(connection.pending.end(), std::begin(header), std::end(header));
    connection.pending.insert(connection.pending.end(), pdu.begin(), pdu.end());
}

std::vector<std::uint8_t> replyTo(std::vector<std::unique_ptr<Machine>> &machines, const Frame &request)
{
    auto machine = std::find_if(machines.begin(), machines.end(), [&](auto &m) { return m->unit() == request.unit; });
    // An unknown unit gets an exception and keeps its connection, as other requests on it may name
    // a unit that exists.
    if (machine == machines.end())
        return exceptionReply(request.pdu[0], exception::GatewayTargetFailed);
    return reply(**machine, request.pdu);
}

// One read per wake-up, so that a client that sends without pause takes its turn with the others.
void receive(Connection &connection, std::vector<std::unique_ptr<Machine>> &machines)
{
    std::array<std::uint8_t, 4096> bytes;
    const ssize_t got = ::recv(connection.fd, bytes.data(), bytes.size(), 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (got <= 0) {
        close(connection);
        return;
    }
    connection.lastHeard = Clock::now();
    connection.requests.append(std::span(bytes.data(), std::size_t(got)));
    Frame request;
    for (auto result = connection.requests.next(request); result != FrameReader::Result::Incomplete;
         result = connection.requests.next(request)) {
        if (result == FrameReader::Result::Malformed) {
            // Where its next frame begins is unknown: it gets its exception as far as the socket
            // takes it at once, and the connection ends.
            queueReply(connection, request, exceptionReply(request.pdu[0], exception::IllegalDataValue));
            sendPending(connection);
            close(connection);
            return;
        }
        connection.spoken = true;
        queueReply(connection, request, replyTo(machines, request));
    }
    sendPending(connection);
}

void accept(int listener, std::vector<Connection> &connections, const ServerSettings &settings)
{
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return; // none waiting, or it went away before it was taken
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // A new client is not locked out by connections that merely stay open, and a burst of
        // connections that never asked anything does not close one that polls: a silent one is
        // heard from more recently (at its accept) than a client between two polls.
        if (int(connections.size()) >= settings.maxConnections) {
            auto evicted = std::min_element(connections.begin(), connections.end(), [](auto &a, auto &b) {
                return std::pair(a.spoken, a.lastHeard) < std::pair(b.spoken, b.lastHeard);
            });
            close(*evicted);
            connections.erase(evicted);
        }
        Connection connection;
        connection.fd = fd;
        connection.lastHeard = Clock::now();
        connections.push_back(std::move(connection));
    }
}

int millisecondsUntil(Clock::time_point when)
{
    // Rounds up, because 0.4 ms cut to 0 would make poll return at once and spin until the
    // deadline. A deadline in the past gives 0. The cap of one second bounds the delay when a
    // signal sets the stop flag just before poll begins.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return int(std::clamp<long long>(wait, 0, 1000));
}

} // namespace

int listenOn(const std::string &address, int port)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(std::uint16_t(port));
    if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    // Lets a restarted server bind its port while connections of the previous run still linger in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        // ::close may change errno, and the caller prints the reason for the failed bind or
        // listen.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void serve(int listener, std::vector<std::unique_ptr<Machine>> &machines, const ServerSettings &settings,
           const volatile std::sig_atomic_t &stop)
{
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings.seconds));
    // The first step is due at once, not after one interval.
    auto nextStep = start;
    std::vector<Connection> connections;
    std::vector<pollfd> polled;

    while (!stop && (settings.seconds == 0 || Clock::now() < end)) {
        // Built anew each round: the listener has entry 0 and connection i has entry i + 1.
        polled.assign(1, pollfd{listener, POLLIN, 0});
        auto wake = settings.seconds == 0 ? nextStep : std::min(nextStep, end);
        for (const Connection &c : connections) {
            // POLLOUT is asked for only with bytes to send; an idle socket is nearly always
            // writable and would wake poll without end.
            polled.push_back(pollfd{c.fd, short(POLLIN | (c.pending.empty() ? 0 : POLLOUT)), 0});
            wake = std::min(wake, c.lastHeard + settings.idle);
        }
        if (::poll(polled.data(), polled.size(), millisecondsUntil(wake)) < 0 && errno != EINTR) {
            std::perror("qph-machine: poll");
            break;
        }

        for (std::size_t i = 0; i < connections.size(); ++i) {
            const short events = polled[i + 1].revents;
            if (events & (POLLIN | POLLHUP | POLLERR))
                receive(connections[i], machines);
            // receive may have closed this connection a moment ago.
            if ((events & POLLOUT) && !connections[i].closed)
                sendPending(connections[i]);
        }
        const auto now = Clock::now();
        for (Connection &c : connections)
            if (now - c.lastHeard >= settings.idle)
                close(c);
        // Removal and accept wait until the events are handled, since either would shift
        // connections against their entries in polled.
        std::erase_if(connections, [](const Connection &c) { return c.closed; });
        if (polled[0].revents & POLLIN)
            accept(listener, connections, settings);

        if (Clock::now() >= nextStep) {
            for (auto &machine : machines)
                machine->tick();
            // Counting from the planned time keeps the pace: a step due at 100 ms that runs at 103
            // ms is still followed by one at 200 ms.
            nextStep += settings.step;
            // A machine that fell behind (a stopped process) does not race to catch up.
            if (nextStep < Clock::now())
                nextStep = Clock::now() + settings.step;
        }
    }

    for (Connection &c : connections)
        close(c);
}

} // namespace qph::machine
