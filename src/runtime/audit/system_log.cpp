/*
 * Turns a trail line or a report into one datagram for journald or syslog and sends it without
 * waiting. copy() parses the line into journal fields, fills in the machine and key of an answer,
 * and returns 0 or an errno value, by which the caller knows to keep the line. report() sends text
 * at error priority and drops the result. The destination is picked afresh for each message and
 * each send has its own socket, so nothing carries over between messages.
 */
#include "runtime/audit/system_log.h"

#include "protocol/handshake.h"
#include "runtime/audit/hash_chain.h"
#include "runtime/audit/trail_line.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace qph::runtime {

namespace {

constexpr const char *kIdentifier = "qph-panel";

struct Field {
    const char *name;
    std::string value;
};

// journald's native protocol: NAME=VALUE lines, and for a value with a line feed in it the name,
// a line feed, its length as 64-bit little endian, the value and a line feed.
std::string nativeMessage(const std::vector<Field> &fields)
{
    std::string message;
    for (const auto &[name, value] : fields) {
        message += name;
        if (value.find('\n') == std::string::npos) {
            message += '=';
            message += value;
        } else {
            message += '\n';
            std::uint64_t size = value.size();
            // Low byte first, whatever the machine's own byte order: a length of 300 is written as
            // 2c 01 and six zero bytes.
            for (int i = 0; i < 8; ++i, size >>= 8)
                message += static_cast<char>(size & 0xff);
            message += value;
        }
        message += '\n';
    }
    return message;
}

// Closes its descriptor on every way out of a send. It cannot be copied, as two owners would close
// the same number twice; fd() is negative when socket() failed.
class Socket {
public:
    Socket() : fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~Socket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

bool addressOf(const std::string &path, sockaddr_un &address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // An equal length is refused too, so that the zeroed array keeps a terminating null: with
    // Linux's 108 bytes the longest path is 107.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    path.copy(address.sun_path, path.size());
    return true;
}

// A message too big for one datagram goes as a sealed memfd, as journald takes it.
int sendAsMemfd(int fd, const sockaddr_un &address, const std::string &message)
{
    const int memfd = ::memfd_create("qph-journal-copy", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memfd < 0)
        return errno;
    int error = 0;
    // Written first, since the seals forbid any later change and let the receiver read a file that
    // stays as it is. A short write may leave errno at 0; EIO then keeps it from passing for
    // success.
    if (::write(memfd, message.data(), message.size()) != static_cast<ssize_t>(message.size()) ||
        ::fcntl(memfd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        error = errno ? errno : EIO;
    if (!error) {
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        // The header points at no data: the descriptor in the control message is all that is sent.
        msghdr header{};
        header.msg_name = const_cast<sockaddr_un *>(&address);
        header.msg_namelen = sizeof(address);
        header.msg_control = control;
        header.msg_controllen = sizeof(control);
        cmsghdr *const rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &memfd, sizeof(int));
        // The message in flight holds its own reference to the file, so the descriptor can be
        // closed below before journald has read it.
        if (::sendmsg(fd, &header, MSG_NOSIGNAL | MSG_DONTWAIT) < 0)
            error = errno;
    }
    ::close(memfd);
    return error;
}

// 0 once the socket took the datagram, else why not; never waits for a full socket.
int sendDatagram(const std::string &path, const std::string &message, bool memfdWhenLarge)
{
    sockaddr_un address{};
    if (!addressOf(path, address))
        return ENAMETOOLONG;
    // A new, unconnected socket looks the path up for each message, so a daemon restarted under
    // the same path is reached without reconnecting.
    const Socket socket;
    if (socket.fd() < 0)
        return errno;
    if (::sendto(socket.fd(), message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr *>(&address), sizeof(address)) >= 0)
        return 0;
    const int error = errno;
    // The syslog callers pass false and get EMSGSIZE back like any other error.
    if (error == EMSGSIZE && memfdWhenLarge)
        return sendAsMemfd(socket.fd(), address, message);
    return error;
}

// "<PRI>Mmm dd hh:mm:ss qph-panel[PID]: MESSAGE", as syslog(3) writes it.
std::string syslogDatagram(int priority, const std::string &message)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = "";
    if (::localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
    // Facility and priority share one number: LOG_USER is 8, so a trail line at LOG_NOTICE (5)
    // starts with <13> and a report at LOG_ERR (3) with <11>.
    return "<" + std::to_string(LOG_USER | priority) + ">" + stamp + " " + kIdentifier + "[" +
           std::to_string(::getpid()) + "]: " + message;
}

bool isSocket(const std::string &path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// Where journald does not run, syslog takes the messages; a journald named on purpose (a test's
// own) has no syslog beside it.
bool toJournald(const std::string &syslogSocket, const std::string &journalSocket)
{
    // A syslog socket that was given wins over journald. The default journal path must be a socket
    // at this moment; another path is taken unchecked, so its absence shows as a send error, not
    // as a switch to syslog.
    return syslogSocket.empty() && (journalSocket != SystemLog::kJournalSocket || isSocket(journalSocket));
}

// An answer's outcome line names the machine and the key only through its word and bits.
void answerOf(TrailLine &line)
{
    // A line that already names a machine is left as it was parsed.
    if (!line.machine.empty() || !protocol::IsAnswerWord(line.variable))
        return;
    if (const auto parts = protocol::ParseHandshakeName(line.variable))
        line.machine = parts->designation;
    try {
        const int bits = std::stoi(line.value);
        // Checked before the cast, which would turn 40000 into -25536 and so name a wrong key;
        // such a number gives "none".
        line.key = bits >= -32768 && bits <= 32767 ? protocol::AnswerKeyName(static_cast<Int16>(bits)) : "none";
    } catch (...) {
        // No number: no key, as for the sending line.
        line.key = "none";
    }
}

void addIfGiven(std::vector<Field> &fields, const char *name, const std::string &value)
{
    if (!value.empty())
        fields.push_back({name, value});
}

} // namespace

SystemLog::SystemLog(std::string project, std::string panel, std::string syslogSocket, std::string journalSocket)
    : project_(std::move(project)), panel_(std::move(panel)), syslogSocket_(std::move(syslogSocket)),
      journalSocket_(std::move(journalSocket))
{
}

// A line that does not parse is still sent, with its full text and the seq if seqOf() finds one.
// JournalCopy queues the line on any result but 0.
int SystemLog::copy(const std::string &sealedLine) const
{
    auto line = parseTrailLine(sealedLine);
    if (line)
        answerOf(*line);
    const std::optional<std::uint64_t> seq = line ? line->seq : seqOf(sealedLine);
    // Readable in a plain `journalctl`: the line without its hash.
    const std::string readable = panel_ + ": " + (line ? (seq ? "seq " + std::to_string(*seq) + " " : "") + line->record
                                                      : sealedLine);
    // Syslog has no separate fields for the hash, so the message is the whole sealed line here,
    // not the readable form.
    if (!toJournald(syslogSocket_, journalSocket_))
        return sendDatagram(syslogSocket_.empty() ? kSyslogSocket : syslogSocket_,
                            syslogDatagram(LOG_NOTICE, panel_ + ": " + sealedLine), false);
    std::vector<Field> fields{{"MESSAGE", readable},
                              {"PRIORITY", std::to_string(LOG_NOTICE)},
                              {"SYSLOG_IDENTIFIER", kIdentifier},
                              {"QPH_KIND", "audit"},
                              {"QPH_PANEL", panel_},
                              {"QPH_PROJECT", project_}};
    if (seq)
        fields.push_back({"QPH_SEQ", std::to_string(*seq)});
    if (line) {
        fields.push_back({"QPH_HASH", line->hash});
        fields.push_back({"QPH_RECORD", kindName(line->kind)});
        // A failed sign-in names only what was typed, no operator.
        if (line->kind != TrailLine::Kind::SignInFailed)
            addIfGiven(fields, "QPH_OPERATOR", line->by);
        addIfGiven(fields, "QPH_MACHINE", line->machine);
        addIfGiven(fields, "QPH_VARIABLE", line->variable);
        addIfGiven(fields, "QPH_VALUE", line->value);
        addIfGiven(fields, "QPH_KEY", line->key);
        addIfGiven(fields, "QPH_OUTCOME", line->outcome);
    }
    // The sealed line goes along whole, parsed or not, so the exact text under the hash need not
    // be rebuilt from the fields.
    fields.push_back({"QPH_LINE", sealedLine});
    return sendDatagram(journalSocket_, nativeMessage(fields), true);
}

// The "report" kind keeps these apart from the "audit" lines in a search; they carry no seq or
// hash.
void SystemLog::report(const std::string &line) const
{
    const std::string text = panel_ + ": " + line;
    if (!toJournald(syslogSocket_, journalSocket_)) {
        sendDatagram(syslogSocket_.empty() ? kSyslogSocket : syslogSocket_, syslogDatagram(LOG_ERR, text), false);
        return;
    }
    sendDatagram(journalSocket_,
                 nativeMessage({{"MESSAGE", text},
                                {"PRIORITY", std::to_string(LOG_ERR)},
                                {"SYSLOG_IDENTIFIER", kIdentifier},
                                {"QPH_KIND", "report"},
                                {"QPH_PANEL", panel_},
                                {"QPH_PROJECT", project_}}),
                 true);
}

} // namespace qph::runtime
