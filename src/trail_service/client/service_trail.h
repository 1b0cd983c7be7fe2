#pragma once

#include "runtime/audit/trail.h"
#include "plant_store/forwarder.h"
#include "trail_service/client/service_channel.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace qph::trail_service {

// The panel's trail kept by the trail service: every line goes to the service, which writes it
// under its own account, and which the panel's account cannot write past. A service that cannot
// be reached makes reserve() and sending() fail, so the answer is refused; the next line tries
// again. The operator on each line is who signed in through this trail's connection
// (ServiceSignIn), never the name the panel passes.
//
//     auto trail = std::make_shared<ServiceTrail>("/run/qph-trail.sock", "line-3", "/plant/project");
//     ServiceSignIn signIn(trail);
//
// A service that restarts, or a connection that is lost, knows nobody signed in on the new
// connection: its lines name "anyone" until the operator signs in again (status().operatorName).
class ServiceTrail final : public runtime::Trail {
public:
    // The socket of the installed service (packaging/debian/qph-trail.socket).
    static constexpr const char *kInstalledSocket = "/run/qph-trail.sock";

    ServiceTrail(std::string socketPath, std::string panel, std::string projectFolder);

    std::string where() const override;
    bool keptByPanel() const override { return false; }

    bool reserve() override;
    std::optional<std::uint64_t> sending(const std::string &name, const Variant &value, std::string_view by,
                                         const runtime::AnswerShown *shown = nullptr) override;
    bool record(const std::string &name, const Variant &value, runtime::WriteOutcome outcome,
                const std::string &reason = {}, std::string_view by = access::kAnyone,
                std::optional<std::uint64_t> forSeq = std::nullopt) override;
    // Sign-in lines are the service's own, written when it checks the password: these are
    // taken as done. A sign-out goes to the service, which writes it for its operator only.
    // Any other event is refused: the panel writes no line of its own choosing.
    bool note(const std::string &event, std::string_view by) override;
    bool beginSession(std::string_view version, std::string_view project, std::string_view runFolder,
                      std::vector<std::uint64_t> *unconfirmed = nullptr) override;
    bool endSession() override;

    // What stands between the panel and the service, for the panel to show: whether it can be
    // reached, why not, and what the service found wrong with the trail ("" when nothing).
    struct Status {
        bool reachable = false;
        std::string problem;
        std::string finding;
        std::string operatorName; // whom the service named on the last sending line
        // How the service's forwarder of this trail stands with the plant store, as of the last
        // answer; nullopt while the service sends it nowhere. For the same standing conditions
        // as the panel's own forwarder (plant_store::showStatus).
        std::optional<plant_store::ForwarderStatus> plantStore;
        // Why the service keeps the trail without sending it, though it names a plant store.
        std::string plantStoreNote;
        bool operator==(const Status &) const = default;
    };
    Status status() const;
    // Told when the status changes, on the thread whose request changed it. What it throws is dropped.
    void onStatus(std::function<void(const Status &)> observer);

    // Asks the service how the trail stands with the plant store now, for a panel that shows it
    // between answers; false when the service cannot be reached. Waits for the service, never
    // for the store: call it off the user-interface thread.
    bool refreshPlantStore();

    // The connection the trail's lines and the sign-ins go by.
    ServiceChannel &channel() { return channel_; }

private:
    // The answer "ok" to `request`, its fields; nullopt for none or "no".
    std::optional<std::vector<std::string>> ok(const Message &request);
    void changed(const std::function<void(Status &)> &change);

    ServiceChannel channel_;
    mutable std::mutex mutex_;
    Status status_;
    std::function<void(const Status &)> observer_;
};

} // namespace qph::trail_service
