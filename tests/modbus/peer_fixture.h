#pragma once

// What the tests against foreign and faulty servers share: the servers' scripts, and the panel's
// way to its machines, through the audit trail, the routing to the Modbus channel and the plant
// configuration in the panel itself.
#include "channel_fixture.h"
#include "control/parameter_h.h"
#include "panel_site.h"
#include "runtime/audit/audit_trail.h"
#include "runtime/audit/hash_chain.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace qph::modbus::test {

// A server script of this folder: faulty_server.py, pymodbus_server.py.
inline std::string peerScript(const std::string &name) { return std::string(QPH_MODBUS_PEERS) + "/" + name; }

struct AuditedPanel {
    explicit AuditedPanel(const std::string &toml) : modbus(openChannels(toml))
    {
        char pattern[] = "/tmp/qph-modbus-peer.XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "";
        audit = std::make_shared<runtime::AuditTrail>(folder + "/audit.log");
        access = std::make_shared<runtime::AuditedVariableAccess>(
            std::make_shared<RoutingVariableAccess>(modbus, plantConfiguration()), audit,
            [books = books](const std::string &, const Variant &, runtime::WriteOutcome outcome) {
                std::lock_guard lock(books->mutex);
                ++books->settled;
                books->lastDelivered = outcome == runtime::WriteOutcome::Delivered;
                books->changed.notify_all();
            },
            nullptr, nullptr, nullptr,
            [books = books](const std::string &, const Variant &, runtime::WriteOutcome, const std::string &reason) {
                std::lock_guard lock(books->mutex);
                books->late.push_back(reason);
                books->changed.notify_all();
            });
    }
    ~AuditedPanel()
    {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }

    // The outcomes as the decorator tells them, on the writer's thread for a deferred write.
    struct Books {
        std::mutex mutex;
        std::condition_variable changed;
        int settled = 0;
        bool lastDelivered = false;
        std::vector<std::string> late; // why deferred writes failed, in turn
    };
    std::shared_ptr<Books> books = std::make_shared<Books>();

    // Writes through the audited access and waits for the outcome (at most 5 s, to catch a hang
    // only): what the write raised at once, or what a deferred write failed with later.
    ErrorInfo write(const std::string &name, Variant value)
    {
        int before = 0, lateBefore = 0;
        {
            std::lock_guard lock(books->mutex);
            before = books->settled;
            lateBefore = int(books->late.size());
        }
        Variant ignored;
        if (ErrorInfo error = failureOf([&] { access->WriteVariable(name, value, ignored); }); error.number != 0)
            return error;
        std::unique_lock lock(books->mutex);
        // A failure's report follows its line in the trail: both are awaited.
        EXPECT_TRUE(books->changed.wait_for(lock, std::chrono::seconds(5), [&] {
            return books->settled > before && (books->lastDelivered || int(books->late.size()) > lateBefore);
        })) << name << ": no outcome";
        if (int(books->late.size()) > lateBefore)
            return ErrorInfo{err::Unspecified, books->late[std::size_t(lateBefore)], kChannelSource};
        return {};
    }

    std::string folder;
    std::shared_ptr<ModbusVariableAccess> modbus;
    std::shared_ptr<runtime::AuditTrail> audit;
    std::shared_ptr<VariableAccess> access;

    ChannelStats stats() const { return modbus->channels()[0]->stats(); }
    std::vector<std::string> auditLines() const
    {
        std::ifstream in(audit->path());
        std::vector<std::string> lines;
        // Each line ends in its hash in the chain; what is asked about is the text before it.
        for (std::string line; std::getline(in, line);) {
            const auto sealed = runtime::splitSealed(line);
            if (sealed && runtime::recordOf(sealed->text).starts_with("sending "))
                continue; // the write-ahead line before each outcome
            lines.push_back(sealed ? std::string(sealed->text) : line);
        }
        return lines;
    }
    // How many lines of the trail have this outcome: "delivered" comes before the operator,
    // "refused" and "unconfirmed" before the quoted reason.
    int audited(const std::string &outcome) const
    {
        int n = 0;
        for (const std::string &line : auditLines())
            n += outcome == "delivered" ? line.find(" delivered by \"") != std::string::npos
                                        : line.find(" " + outcome + ": \"") != std::string::npos;
        return n;
    }
};

// A ParameterH for machine 1 on a page of the panel, started and through its first poll cycle.
// Its module-wide state belongs to the thread that makes it.
struct StartedControl {
    explicit StartedControl(std::shared_ptr<VariableAccess> access) : site(std::move(access)), control(site)
    {
        control.set(Member("Maschine"), Variant(Int16(1)));
        control.set(Member("Start"), Variant::boolean(True));
        control.Timer_Timer();
    }
    PanelSite site;
    ParameterH control;
    std::string shown(const char *element) { return toString(site.property(element, Member(dispid::TextId))); }
};

} // namespace qph::modbus::test
