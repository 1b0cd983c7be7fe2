#include "runtime/audit/system_log.h"

#include <ctime>

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

namespace qph::runtime {

namespace {

constexpr const char *kIdentifier = "qph-panel";
constexpr const char *kJournalSocket = "/run/systemd/journal/socket";
constexpr const char *kSyslogSocket = "/dev/log";

// One datagram as syslog(3) writes it: "<PRI>Mmm dd hh:mm:ss qph-panel[PID]: MESSAGE".
void sendDatagram(const std::string &socket, int priority, const std::string &message)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket.size() >= sizeof(address.sun_path))
        return;
    socket.copy(address.sun_path, socket.size());
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = "";
    if (::localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
    const std::string datagram = "<" + std::to_string(LOG_USER | priority) + ">" + stamp + " " + kIdentifier + "[" +
                                 std::to_string(::getpid()) + "]: " + message;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    ::sendto(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&address),
             sizeof(address));
    ::close(fd);
}

} // namespace

SystemLog::SystemLog(std::string project, std::string socket)
    : project_(std::move(project)), socket_(socket.empty() ? kSyslogSocket : socket),
      journal_(socket.empty() && ::access(kJournalSocket, W_OK) == 0)
{
}

void SystemLog::audit(const std::string &entry, const std::string &by) const { send(LOG_NOTICE, "audit", entry, by); }

void SystemLog::report(const std::string &line) const { send(LOG_ERR, "report", line, {}); }

void SystemLog::send(int priority, const char *kind, const std::string &message, const std::string &by) const
{
    const std::string text = project_ + ": " + message;
    if (!journal_) {
        sendDatagram(socket_, priority, text);
        return;
    }
    if (by.empty())
        ::sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%d", priority, "SYSLOG_IDENTIFIER=%s", kIdentifier,
                          "QPH_KIND=%s", kind, "QPH_PROJECT=%s", project_.c_str(), nullptr);
    else
        ::sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%d", priority, "SYSLOG_IDENTIFIER=%s", kIdentifier,
                          "QPH_KIND=%s", kind, "QPH_PROJECT=%s", project_.c_str(), "QPH_OPERATOR=%s", by.c_str(),
                          nullptr);
}

} // namespace qph::runtime
