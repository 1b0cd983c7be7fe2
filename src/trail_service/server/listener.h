#pragma once

#include "trail_service/server/panel_trails.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace qph::trail_service {

// The service's socket and its panels: a thread per connection, so that no panel waits on
// another (a PAM check, a slow disk), and at most kMaxConnections at once. Each message is one
// datagram of at most kMaxMessageBytes; a panel that does not take its answer within
// kSendTimeout loses its connection.
class Listener {
public:
    // A SOCK_SEQPACKET socket already listening (systemd's, say); taken over.
    Listener(int listeningFd, std::shared_ptr<PanelTrails> trails, std::string pamService);
    // Makes the socket at `path`, mode 0660; a socket left there before is replaced, any other
    // file is not. Throws std::runtime_error when it cannot.
    static int listenAt(const std::string &path);
    // The socket systemd passed (socket activation); -1 when none; throws for one that is no
    // listening SOCK_SEQPACKET Unix socket.
    static int fromSystemd();

    // Serves until `stop` is set or SIGTERM/SIGINT comes; then ends every connection, signing
    // out their operators, and returns.
    void run();

    static constexpr std::size_t kMaxConnections = 64;
    static constexpr int kSendTimeoutMs = 5000;

private:
    void serve(int fd);

    int fd_;
    std::shared_ptr<PanelTrails> trails_;
    std::string pamService_;
};

} // namespace qph::trail_service
