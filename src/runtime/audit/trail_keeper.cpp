#include "runtime/audit/trail_keeper.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace qph::runtime {

TrailKeeper keeperOf(uid_t owner, mode_t mode, std::optional<uid_t> serviceAccount)
{
    // Group or others writing it could rewrite it as well as its owner could.
    if (!serviceAccount || owner != *serviceAccount || (mode & (S_IWGRP | S_IWOTH)))
        return TrailKeeper::PanelAccount;
    return TrailKeeper::Service;
}

std::optional<uid_t> trailServiceAccount()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwnam_r(kTrailServiceAccount, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return found->pw_uid;
}

} // namespace qph::runtime
