#pragma once

#include "safe_open/beneath.h"
#include "trail_service/server/panel_trail.h"
#include "trail_service/server/store_settings.h"

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qph::trail_service {

// The panels' trails in the service's state folder, one folder each, named by the SHA-256 of
// the project folder and panel name (panels/<hex>/), with an `owner` file that binds the trail
// to the account that first opened it: another account is refused, whoever it claims to be,
// since the account comes from the socket (SO_PEERCRED). Safe to use from any thread.
class PanelTrails {
public:
    // The state folder `state` (made when missing); throws std::runtime_error when it cannot be
    // used. Every trail's lines are copied to the system log: journald, or syslog datagrams to
    // `systemLogSocket` when it is given (runtime/audit/system_log.h).
    explicit PanelTrails(const std::string &state, std::string systemLogSocket = {});

    // The trails of the panels `settings` name are sent to the plant store from now on, each by
    // a forwarder of its own; the others are kept and not sent, and their panels hear so. Before
    // checkAll(), so that what waits from the last run goes out without a panel connecting.
    void forwardTo(StoreSettings settings);

    // Every trail the state folder has, checked against the service's records: at start.
    void checkAll();

    struct Opened {
        std::shared_ptr<PanelTrail> trail; // null when refused
        std::string problem;               // why refused
        std::string finding;               // what the check found; "" when all fits
    };
    // The trail of `panel` of `project` for the account `uid`, made on first use.
    Opened open(uid_t uid, const std::string &panel, const std::string &project);

    static constexpr const char *kOwnerFile = "owner";
    // An account opens at most this many panels' trails, so that it cannot fill the service's disk
    // with folders.
    static constexpr std::size_t kMaxTrailsPerAccount = 256;

private:
    std::shared_ptr<PanelTrail> load(const std::string &id, uid_t uid, const std::string &panel,
                                     const std::string &project, std::string &problem);

    // Starts the forwarding of a trail just loaded, as the settings say. Called with mutex_ held.
    void forwardLocked(const std::string &id, PanelTrail &trail);

    safe_open::Folder panels_;
    std::string systemLogSocket_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<PanelTrail>> trails_; // by folder name
    std::optional<StoreSettings> store_;
    std::map<std::string, std::string> forwarding_; // panel name → the folder name of the trail sent under it
};

// The owner file's text: "uid 1000\npanel \"Line 3\"\nproject \"/plant/project\"\n".
std::string ownerText(uid_t uid, const std::string &panel, const std::string &project);

} // namespace qph::trail_service
