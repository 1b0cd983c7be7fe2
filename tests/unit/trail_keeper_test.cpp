// Who keeps a trail's file: only the trail service's account, with nobody else allowed to write
// the file, keeps it out of the panels' reach.
#include "runtime/audit/trail_keeper.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using qph::runtime::keeperOf;
using qph::runtime::TrailKeeper;

TEST(TrailKeeper, OnlyTheServiceAccountWritingAloneKeepsTheTrail)
{
    constexpr uid_t service = 990, panel = 1000;
    const struct {
        const char *what;
        uid_t owner;
        mode_t mode;
        std::optional<uid_t> serviceAccount;
        TrailKeeper keeper;
    } cases[] = {
        {"the service's file, its readers' group", service, S_IFREG | 0640, service, TrailKeeper::Service},
        {"the service's file, read by nobody else", service, S_IFREG | 0600, service, TrailKeeper::Service},
        {"the panel's own file", panel, S_IFREG | 0600, service, TrailKeeper::PanelAccount},
        {"the service's file, its group may write", service, S_IFREG | 0660, service, TrailKeeper::PanelAccount},
        {"the service's file, anyone may write", service, S_IFREG | 0642, service, TrailKeeper::PanelAccount},
        {"no service account on this machine", service, S_IFREG | 0640, std::nullopt, TrailKeeper::PanelAccount},
    };
    for (const auto &c : cases)
        EXPECT_EQ(keeperOf(c.owner, c.mode, c.serviceAccount), c.keeper) << c.what;
}
