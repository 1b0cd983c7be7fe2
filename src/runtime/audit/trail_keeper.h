#pragma once

#include <optional>

#include <sys/types.h>

namespace qph::runtime {

// Who keeps a trail's file, as qph-audit verify tells it (docs/audit.md, "Who keeps the trail").
// Only the trail service's account, which no panel's account can become, keeps a trail out of
// the panels' reach; any other owner is a panel's own account, which could write the file and
// compute every hash of it again.
enum class TrailKeeper {
    Service,      // owned by the service's account, and writable by nobody else
    PanelAccount, // any other owner, or a file its group or others may write
};

// The trail service's account.
inline constexpr const char *kTrailServiceAccount = "qph-trail";

// The keeper of a file owned by `owner` with `mode`, where `serviceAccount` is the service
// account's uid (nullopt where the machine has no such account).
TrailKeeper keeperOf(uid_t owner, mode_t mode, std::optional<uid_t> serviceAccount);
// The uid of kTrailServiceAccount on this machine, if it has that account.
std::optional<uid_t> trailServiceAccount();

} // namespace qph::runtime
