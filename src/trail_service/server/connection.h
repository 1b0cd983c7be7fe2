#pragma once

#include "access/rights.h"
#include "trail_service/server/panel_trails.h"
#include "trail_service/wire/message.h"

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

namespace qph::trail_service {

// Who is at the other end of a connection, from the socket (SO_PEERCRED), never from a message.
struct Peer {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// One panel's connection: the answer to each of its messages, in their order. The operator on
// its lines is who signed in through this connection, or "anyone" while nobody has; what the
// panel names is never taken for it. Lives on its connection's thread.
class Connection {
public:
    Connection(std::shared_ptr<PanelTrails> trails, Peer peer, std::string pamService);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // The answer to `request`. A request with a password has it wiped.
    Message answer(Message &request);
    // The connection ended: a signed-in operator is signed out, the trail released.
    void close();

    // The sign-out reason of an operator whose panel went away without signing them out.
    static constexpr const char *kConnectionLost = "connection lost";

private:
    // `answer`, when "ok", with how the trail stands with the plant store after its own fields.
    Message withStanding(Message answer) const;
    Message open(const Message &request);
    Message begin(const Message &request);
    Message sending(const Message &request);
    Message record(const Message &request);
    Message signIn(Message &request);
    Message signOut(const Message &request);
    std::string operatorName() const;
    // Writes `event` for the current operator; the problem when the trail cannot take it.
    std::optional<std::string> note(const std::string &event, const std::string &by);

    std::shared_ptr<PanelTrails> trails_;
    const Peer peer_;
    const std::string pamService_;
    std::shared_ptr<PanelTrail> trail_;
    std::optional<access::Operator> operator_;
    bool ended_ = false;
};

} // namespace qph::trail_service
