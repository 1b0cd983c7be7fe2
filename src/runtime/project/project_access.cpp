/*
 * Reads the access table into AccessSettings: each action with a key of its own gets the groups
 * listed there, and the sign-out time follows.
 */
#include "runtime/project/project_access.h"

#include "runtime/project_file/project_reader.h"

#include <algorithm>

namespace qph::runtime {

namespace {

// A new action needs an entry here and its key in readAccess's list, or its setting is not
// applied.
constexpr access::Action kActions[] = {access::Action::Answer, access::Action::StartStop, access::Action::Machine,
                                       access::Action::Language};

} // namespace

AccessSettings readAccess(const ProjectTable &root)
{
    const ProjectTable table = root.table("access", {"answer", "start_stop", "machine", "language", "sign_out_after"});
    AccessSettings settings;
    for (const access::Action action : kActions) {
        const std::string_view key = access::actionKey(action);
        // An absent key leaves the action as Rights sets it up by default.
        if (!table.has(key))
            continue;
        std::vector<std::string> groups = table.texts(key);
        for (const std::string &group : groups)
            if (group.empty())
                table.fail(key, "a group name is empty");
        // A list of just "anyone" passes; beside another group it would make that group
        // meaningless.
        if (groups.size() > 1 && std::find(groups.begin(), groups.end(), access::kAnyone) != groups.end())
            table.fail(key, "\"anyone\" stands alone: with it every operator may, signed in or not");
        settings.rights.allow(action, std::move(groups));
    }
    // Seconds; a day at most.
    settings.signOutAfter = std::chrono::seconds(table.integer("sign_out_after", settings.signOutAfter.count(), 0, 86400));
    return settings;
}

} // namespace qph::runtime
