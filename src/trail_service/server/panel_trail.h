#pragma once

#include "access/sign_in_gate.h"
#include "plant_store/forwarder.h"
#include "runtime/audit/audit_trail.h"
#include "runtime/audit/trail_lock.h"
#include "safe_open/beneath.h"
#include "trail_service/server/trail_end.h"
#include "trail_service/wire/store_standing.h"

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qph::trail_service {

// One panel's trail, kept by the service in a folder of its own: the trail file `audit.log` in
// the panel's own format (runtime/audit/audit_trail.h), the service's record of its end
// (trail_end.h) brought up to date after every line, and the one writer's lock. A panel is its
// project folder with its panel name; its trail belongs to the account that first opened it.
// Safe to use from any thread.
class PanelTrail {
public:
    // The trail in `folder` (which exists), each line copied to `systemLog` when there is one;
    // throws runtime::TrailInUse when another service holds its lock.
    PanelTrail(safe_open::Folder folder, std::string panel, std::string project, uid_t owner,
               std::shared_ptr<const runtime::SystemLog> systemLog = nullptr);

    const std::string &panel() const { return panel_; }
    const std::string &project() const { return project_; }
    uid_t owner() const { return owner_; }
    std::string where() const { return trail_->where(); }

    // Compares the file with the service's record of its end and checks its chain: what does
    // not fit, said as the service's own message, in a `rewritten:` line of the trail and to the
    // panel; "" when all fits. The finding stands until the service ends.
    std::string check();
    std::string finding() const;

    // One connection writes the trail at a time: `holder` describes it for the one refused.
    // The holder already there, or nullopt once this one holds it.
    std::optional<std::string> hold(const std::string &holder);
    void release();

    bool reserve();
    std::optional<std::uint64_t> sending(const std::string &name, const Variant &value, const std::string &by,
                                         const runtime::AnswerShown *shown);
    // The operator of the sending line `seq` still waiting for its outcome; nullopt for none.
    std::optional<std::string> waitingFor(std::uint64_t seq) const;
    bool record(const std::string &name, const Variant &value, runtime::WriteOutcome outcome, const std::string &reason,
                const std::string &by, std::optional<std::uint64_t> forSeq);
    bool note(const std::string &event, const std::string &by);
    bool begin(const std::string &version, const std::string &runFolder, std::vector<std::uint64_t> &unconfirmed);
    bool end();

    access::SignInGate &gate() { return gate_; }

    // Sends the trail's lines to the plant store on a forwarder's own thread, woken after each
    // line; `settings` name the store and the panel's account, this trail fills in the rest.
    void forward(plant_store::Forwarder::Settings settings);
    // Not forwarded, and why, for the panel to hear.
    void notForwarded(std::string why);
    // How the trail stands with the plant store. Never waits for the store.
    StoreStanding storeStanding() const;

    static constexpr const char *kTrailFile = "audit.log";
    static constexpr std::string_view kRewritten = "rewritten: ";

private:
    // After a line: the record follows the trail's end. Called with mutex_ held.
    void recorded();
    // The trail's end differs from the record while the service runs: reported as a rewrite.
    void checkEndLocked();
    void reportLocked(const std::string &finding);

    const std::string panel_, project_;
    const uid_t owner_;
    safe_open::Folder folder_;
    runtime::TrailLock lock_;
    std::shared_ptr<runtime::AuditTrail> trail_;
    access::SignInGate gate_;

    mutable std::mutex mutex_;
    std::optional<TrailEnd> end_;             // the service's record
    std::map<std::uint64_t, std::string> waiting_; // sending lines without their outcome: seq → operator
    std::string finding_;
    std::optional<std::string> holder_;
    std::shared_ptr<plant_store::Forwarder> forwarder_;
    std::string notForwarded_;
};

} // namespace qph::trail_service
