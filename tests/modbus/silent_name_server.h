#pragma once

// A name server that takes every query and never answers, as this process's only one: a UDP
// socket of our own on a free loopback address, port 53, named by a resolv.conf bound over
// /etc/resolv.conf in a mount namespace of this process alone. It needs the right to make a mount
// namespace and to bind port 53 (root); skipReason() says why not, where it cannot.
//
// Set it up before any other thread starts: the namespace is the calling thread's, and threads
// started later take it from there.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace qph::modbus::test {

class SilentNameServer {
public:
    SilentNameServer()
    {
        // 127.53.x.1, so that other runs of this beside us take other addresses.
        std::string address;
        for (int attempt = 0; attempt < 32 && socket_ == -1; ++attempt) {
            address = "127.53." + std::to_string((::getpid() + attempt) % 250 + 1) + ".1";
            socket_ = bound(address);
        }
        if (socket_ == -1) {
            why_ = std::string("no loopback address takes a socket on port 53: ") + std::strerror(errno);
            return;
        }
        char folder[] = "/tmp/qph-silent-dns.XXXXXX";
        if (!::mkdtemp(folder)) {
            why_ = "no temporary folder";
            return;
        }
        folder_ = folder;
        std::ofstream(folder_ + "/resolv.conf") << "nameserver " << address << "\n";
        if (::unshare(CLONE_NEWNS) != 0) {
            why_ = std::string("no mount namespace of our own: ") + std::strerror(errno);
            return;
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount((folder_ + "/resolv.conf").c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
            why_ = std::string("no resolv.conf of our own: ") + std::strerror(errno);
            return;
        }
    }
    SilentNameServer(const SilentNameServer &) = delete;
    SilentNameServer &operator=(const SilentNameServer &) = delete;
    ~SilentNameServer()
    {
        if (socket_ != -1)
            ::close(socket_);
        if (!folder_.empty()) {
            std::remove((folder_ + "/resolv.conf").c_str());
            ::rmdir(folder_.c_str());
        }
    }

    // Empty when every name not in /etc/hosts is now asked of the silent server.
    const std::string &skipReason() const { return why_; }

private:
    static int bound(const std::string &address)
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(53);
        ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
        if (fd != -1 && ::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0)
            return fd;
        const int error = errno;
        if (fd != -1)
            ::close(fd);
        errno = error;
        return -1;
    }

    int socket_ = -1; // read by no one: the queries wait in it
    std::string folder_;
    std::string why_;
};

} // namespace qph::modbus::test
