/*
 * Accepts panels on a SOCK_SEQPACKET Unix socket and runs a detached thread for each, which takes
 * one datagram, has its Connection answer it and sends the reply before reading the next. The
 * listening descriptor is made at a path or taken from systemd, then given to a Listener, whose
 * run() accepts until a stop signal comes. run() and the threads share a set of open descriptors
 * under a mutex: it bounds how many panels are served, lets a stop shut them down, and shows when
 * the last thread is done.
 */
#include "trail_service/server/listener.h"

#include "trail_service/server/connection.h"
#include "trail_service/server/service_log.h"

#include <systemd/sd-daemon.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qph::trail_service {

namespace {

std::string errnoText(int error) { return std::strerror(error); }

// The connections alive, so that the end of the service ends them.
struct Live {
    std::mutex mutex;
    std::condition_variable none;
    std::set<int> fds;
};

} // namespace

Listener::Listener(int listeningFd, std::shared_ptr<PanelTrails> trails, std::string pamService)
    : fd_(listeningFd), trails_(std::move(trails)), pamService_(std::move(pamService))
{
}

int Listener::listenAt(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must keep a byte for the terminating zero, which the zeroed address supplies: where
    // it has 108 bytes, a path of 107 passes and one of 108 throws.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        throw std::runtime_error(path + ": no socket path (at most " + std::to_string(sizeof address.sun_path - 1) +
                                 " bytes)");
    path.copy(address.sun_path, path.size());
    struct stat there {};
    if (::lstat(path.c_str(), &there) == 0) {
        if (!S_ISSOCK(there.st_mode))
            throw std::runtime_error(path + ": is there and is no socket; left as it is");
        ::unlink(path.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket: " + errnoText(errno));
    // The socket file gets its mode from the umask: for the service and the panels' group only.
    const mode_t before = ::umask(0117);
    // bind creates the file with 0777 less the umask, so 0117 leaves 0660. The old umask comes
    // back right after, since it holds for the whole process.
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    const int error = errno;
    ::umask(before);
    if (bound != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        throw std::runtime_error(path + ": cannot listen (" + errnoText(bound != 0 ? error : errno) + ")");
    }
    return fd;
}

int Listener::fromSystemd()
{
    const int count = ::sd_listen_fds(1);
    if (count <= 0)
        return -1;
    if (count != 1 || ::sd_is_socket_unix(SD_LISTEN_FDS_START, SOCK_SEQPACKET, 1, nullptr, 0) <= 0)
        throw std::runtime_error("systemd passed no single listening SOCK_SEQPACKET Unix socket");
    return SD_LISTEN_FDS_START;
}

void Listener::run()
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    // Blocked here, before any connection's thread exists, so that every thread has them blocked.
    ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    const int stopFd = ::signalfd(-1, &stops, SFD_CLOEXEC);
    // Shared with the connections' threads, because the last of them may still be letting go of
    // the mutex when run() returns.
    auto live = std::make_shared<Live>();
    ::sd_notify(0, "READY=1");
    for (;;) {
        pollfd waits[2] = {{fd_, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(waits, stopFd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            serviceLog(LogLevel::Error, "poll: " + errnoText(errno));
            break;
        }
        if (waits[1].revents)
            break;
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN)
                serviceLog(LogLevel::Error, "accept: " + errnoText(errno));
            continue;
        }
        {
            std::lock_guard lock(live->mutex);
            if (live->fds.size() >= kMaxConnections) {
                serviceLog(LogLevel::Warning, "refused a connection: " + std::to_string(kMaxConnections) +
                                                  " panels are connected already");
                ::close(fd);
                continue;
            }
            // Entered here and not in the thread, so that the count and the shutdown below include
            // a connection whose thread has not run yet.
            live->fds.insert(fd);
        }
        std::thread([this, fd, live] {
            serve(fd);
            // Erase and close share one lock: a descriptor closed while still in the set could
            // have its number reused, and a stop would then shut down the wrong one.
            std::lock_guard lock(live->mutex);
            live->fds.erase(fd);
            ::close(fd);
            live->none.notify_all();
        }).detach();
    }
    ::sd_notify(0, "STOPPING=1");
    std::unique_lock lock(live->mutex);
    for (const int fd : live->fds)
        ::shutdown(fd, SHUT_RDWR);
    // The detached threads use this Listener, so run() stays until the last has left serve().
    // Waiting releases the mutex, which they need to take themselves out of the set.
    live->none.wait(lock, [&] { return live->fds.empty(); });
    if (stopFd >= 0)
        ::close(stopFd);
}

void Listener::serve(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return;
    const timeval sendTimeout{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    try {
        Connection connection(trails_, Peer{credentials.pid, credentials.uid, credentials.gid}, pamService_);
        std::vector<char> buffer(kMaxMessageBytes + 1);
        for (;;) {
            // MSG_TRUNC gives a datagram's full length even when the buffer is shorter, so an
            // oversized one is seen as such and not taken for a complete message.
            const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), MSG_TRUNC);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            std::string problem;
            std::optional<Message> request =
                static_cast<std::size_t>(got) > kMaxMessageBytes
                    ? std::nullopt
                    : decode(std::string_view(buffer.data(), static_cast<std::size_t>(got)), &problem);
            ::explicit_bzero(buffer.data(), std::min(buffer.size(), static_cast<std::size_t>(got)));
            Message reply = request ? connection.answer(*request)
                                    : Message{answer::kNo, {problem.empty() ? "the message is too long" : problem}};
            // A send that reaches the timeout fails and ends the connection. MSG_NOSIGNAL makes a
            // vanished panel an error here too, where SIGPIPE would by default end the whole
            // service.
            const std::optional<std::string> datagram = encode(reply);
            if (!datagram || ::send(fd, datagram->data(), datagram->size(), MSG_NOSIGNAL) < 0)
                break;
        }
        connection.close();
    } catch (const std::exception &e) {
        serviceLog(LogLevel::Error, "the connection of pid " + std::to_string(credentials.pid) + " ended: " + e.what());
    }
}

} // namespace qph::trail_service
