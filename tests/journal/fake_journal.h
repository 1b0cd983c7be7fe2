#pragma once

// journald's native socket as a test holds it: the entries sent to it, each taken apart into its
// fields, and the export `journalctl -o json` would write of them. It can be gone (never bound,
// or closed with its file left, as a stopped journald leaves it) and come back.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

using JournalEntry = std::map<std::string, std::string>;

class FakeJournal {
public:
    explicit FakeJournal(std::string path, bool bound = true) : path_(std::move(path))
    {
        if (bound)
            bind();
    }
    ~FakeJournal() { close(); }
    FakeJournal(const FakeJournal &) = delete;
    FakeJournal &operator=(const FakeJournal &) = delete;

    const std::string &path() const { return path_; }
    bool bind()
    {
        close();
        ::unlink(path_.c_str());
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof(address.sun_path) - 1);
        return fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    }
    // As journald stopped: the socket's file stays, nobody receives.
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    // The entries received since the last call, in order.
    std::vector<JournalEntry> receive()
    {
        std::vector<JournalEntry> entries;
        std::vector<char> buffer(1 << 20);
        for (;;) {
            iovec data{buffer.data(), buffer.size()};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
            msghdr header{};
            header.msg_iov = &data;
            header.msg_iovlen = 1;
            header.msg_control = control;
            header.msg_controllen = sizeof control;
            const ssize_t n = fd_ < 0 ? -1 : ::recvmsg(fd_, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
            if (n < 0)
                break;
            const cmsghdr *passed = CMSG_FIRSTHDR(&header);
            if (n == 0 && passed && passed->cmsg_type == SCM_RIGHTS) {
                // A message too big for a datagram comes as a memfd.
                int memfd = -1;
                std::memcpy(&memfd, CMSG_DATA(passed), sizeof memfd);
                std::string message;
                char chunk[65536];
                for (ssize_t got; (got = ::pread(memfd, chunk, sizeof chunk, static_cast<off_t>(message.size()))) > 0;)
                    message.append(chunk, static_cast<std::size_t>(got));
                ::close(memfd);
                entries.push_back(decode(message));
                ++passedAsFile_;
                continue;
            }
            entries.push_back(decode(std::string(buffer.data(), static_cast<std::size_t>(n))));
        }
        all_.insert(all_.end(), entries.begin(), entries.end());
        return entries;
    }
    const std::vector<JournalEntry> &all() const { return all_; }
    // How many messages came as a memfd.
    int passedAsFile() const { return passedAsFile_; }

    // The native protocol: NAME=VALUE lines, or NAME, a line feed, a 64-bit little-endian length,
    // the value and a line feed.
    static JournalEntry decode(const std::string &message)
    {
        JournalEntry entry;
        for (std::size_t at = 0; at < message.size();) {
            const auto end = message.find('\n', at);
            const auto equals = message.find('=', at);
            if (end == std::string::npos)
                break;
            if (equals != std::string::npos && equals < end) {
                entry[message.substr(at, equals - at)] = message.substr(equals + 1, end - equals - 1);
                at = end + 1;
                continue;
            }
            const std::string name = message.substr(at, end - at);
            std::uint64_t size = 0;
            for (int i = 7; i >= 0; --i)
                size = (size << 8) | static_cast<unsigned char>(message[end + 1 + static_cast<std::size_t>(i)]);
            entry[name] = message.substr(end + 9, size);
            at = end + 9 + size + 1;
        }
        return entry;
    }
    // One JSON object a line, as `journalctl -o json` writes the entries.
    static std::string exportJson(const std::vector<JournalEntry> &entries)
    {
        std::string text;
        for (const auto &entry : entries)
            text += nlohmann::json(entry).dump() + "\n";
        return text;
    }

private:
    std::string path_;
    int fd_ = -1;
    std::vector<JournalEntry> all_;
    int passedAsFile_ = 0;
};
