#pragma once

#include <string>

namespace qph::runtime {

// The way to the system log, so that a plant's own log collection (journald or rsyslog
// forwarding to a central server) gathers every panel. To journald's native socket with
// structured fields where it runs, else as a syslog datagram. Sending never waits: a log that
// cannot take a message at once says why, and the caller decides (runtime/audit/journal_copy.h
// keeps the trail's lines and tries again).
class SystemLog {
public:
    static constexpr const char *kJournalSocket = "/run/systemd/journal/socket";
    static constexpr const char *kSyslogSocket = "/dev/log";

    // `panel` names the panel in every message (QPH_PANEL). `syslogSocket` empty: journald when
    // its socket `journalSocket` is there at the time of sending, else syslog at /dev/log; a
    // path: syslog datagrams to that socket only.
    SystemLog(std::string project, std::string panel, std::string syslogSocket = {},
              std::string journalSocket = kJournalSocket);

    const std::string &panel() const { return panel_; }

    // One sealed line of the audit trail, whole, with its fields (QPH_SEQ, QPH_HASH,
    // QPH_OPERATOR, QPH_MACHINE, QPH_VARIABLE, QPH_VALUE, QPH_KEY, QPH_OUTCOME, QPH_LINE …).
    // 0 once the log has it, else the errno of the failure (ENOENT, ECONNREFUSED, EAGAIN …).
    int copy(const std::string &sealedLine) const;
    // An error report: the report log's line without its time. Lost when the log cannot take
    // it; reports.log is its record.
    void report(const std::string &line) const;

private:
    std::string project_;
    std::string panel_;
    std::string syslogSocket_;
    std::string journalSocket_;
};

} // namespace qph::runtime
