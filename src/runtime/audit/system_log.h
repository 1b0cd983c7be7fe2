#pragma once

#include <string>

namespace qph::runtime {

// A copy of the panel's audit lines and error reports for the system log, so that a plant's own
// log collection (journald or rsyslog forwarding to a central server) gathers every panel. To
// journald with structured fields (QPH_KIND, QPH_OPERATOR, QPH_PROJECT) where it runs, else as a
// syslog datagram. The files stay the record: a message the system log cannot take is dropped,
// and sending never waits.
class SystemLog {
public:
    // `socket` empty: journald when it runs, else syslog at /dev/log; a path: syslog datagrams to
    // that socket.
    explicit SystemLog(std::string project, std::string socket = {});

    // An operator's write: the audit trail's line without its time and hash.
    void audit(const std::string &entry, const std::string &by) const;
    // An error report: the report log's line without its time.
    void report(const std::string &line) const;

private:
    void send(int priority, const char *kind, const std::string &message, const std::string &by) const;

    std::string project_;
    std::string socket_;
    bool journal_;
};

} // namespace qph::runtime
