#pragma once

#include "audit_review/run_audit.h"
#include "plant_store/postgres_test.h"
#include "runtime/audit/audit_trail.h"
#include "runtime/audit/trail_line.h"
#include "unit/runtime_temp_dir.h"

#include <sstream>
#include <string>
#include <vector>

namespace qph::test {

// qph-audit with `arguments`; its exit status. What it prints (the statements, for --print) is
// of no interest here.
inline int audit(std::vector<std::string> arguments)
{
    TempDir output;
    return runAudit(std::move(arguments), output.str()).status;
}

// A plant store set up by `qph-audit setup-plant-store`, with two panels bound to their own
// accounts, and a local trail to forward.
class PlantStoreTest : public WithPostgres {
protected:
    static constexpr const char *kPanelA = "hostA/plant";
    static constexpr const char *kPanelB = "hostB/plant";

    void SetUp() override
    {
        WithPostgres::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(audit({"setup-plant-store", server->conninfo(), "--panel-role", "qph_panels"}), 0);
        bind(kPanelA, "panel_a");
        bind(kPanelB, "panel_b");
    }

    void bind(const std::string &panel, const std::string &account)
    {
        query(server->conninfo(), "CREATE ROLE " + account + " LOGIN");
        ASSERT_EQ(audit({"add-plant-panel", server->conninfo(), "--panel", panel, "--account", account,
                         "--panel-role", "qph_panels"}),
                  0);
    }

    // The store's lines of `panel` as (seq, line), in the order the store took them.
    std::vector<std::vector<std::string>> storedLines(const std::string &panel) const
    {
        return query(server->conninfo(), "SELECT seq, line FROM qph_audit.trail_lines WHERE panel = '" + panel +
                                             "' ORDER BY server_seq");
    }

    // The local trail's lines as (seq, line).
    std::vector<std::vector<std::string>> localLines(const std::string &trail = "audit.log") const
    {
        std::vector<std::vector<std::string>> lines;
        std::istringstream in(run.read(trail));
        for (std::string line; std::getline(in, line);) {
            const auto fields = runtime::parseTrailLine(line);
            if (fields && fields->seq)
                lines.push_back({std::to_string(*fields->seq), line});
        }
        return lines;
    }

    safe_open::Folder runFolder() const
    {
        int error = 0;
        return safe_open::Folder::open(run.str(), error);
    }

    // One operator answer: its sending line and its outcome.
    static void answer(runtime::AuditTrail &trail, int n)
    {
        const std::string name = "Ch1.M1_T_rezept<.mM1_mw_ph_bits_zs>";
        const Variant value(Int16(8));
        const auto seq = trail.sending(name, value, "mara");
        ASSERT_TRUE(seq) << "answer " << n;
        ASSERT_TRUE(trail.record(name, value, runtime::WriteOutcome::Delivered, {}, "mara", seq)) << "answer " << n;
    }

    TempDir run;
};

} // namespace qph::test
