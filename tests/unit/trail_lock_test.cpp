// One writer per trail: a second holder of a run folder's lock is refused and told who holds it;
// the lock goes with its holder, also when the holder is killed.
#include "runtime/audit/trail_lock.h"
#include "runtime_temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace qph::runtime;

namespace {

// What taking the lock of `folder` says: "" when it is taken, else the refusal.
std::string refusal(const std::string &folder)
{
    try {
        TrailLock::take(folder);
        return {};
    } catch (const TrailInUse &inUse) {
        return inUse.what();
    }
}

TEST(TrailLock, ASecondWriterIsRefusedNamingTheFirstUntilTheFirstEnds)
{
    TempDir run;
    {
        const TrailLock first = TrailLock::take(run.str());
        ASSERT_TRUE(first.held());
        const std::string refused = refusal(run.str());
        EXPECT_NE(refused.find("in use by another panel"), std::string::npos) << refused;
        EXPECT_NE(refused.find("pid " + std::to_string(::getpid()) + ", started 20"), std::string::npos) << refused;
        EXPECT_NE(refused.find(run.str()), std::string::npos) << refused;
    }
    EXPECT_EQ(refusal(run.str()), "");
}

TEST(TrailLock, AHolderKilledLeavesNoObstacle)
{
    TempDir run;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const TrailLock lock = TrailLock::take(run.str());
        const char taken = 'y';
        (void)!::write(ready[1], &taken, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ::close(ready[0]);
    const std::string refused = refusal(run.str());
    EXPECT_NE(refused.find("pid " + std::to_string(holder) + ","), std::string::npos) << refused;
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // Its file stays, naming the dead holder; the kernel dropped its lock.
    EXPECT_NE(run.read(TrailLock::kFileName).find("pid " + std::to_string(holder)), std::string::npos);
    EXPECT_EQ(refusal(run.str()), "");
}

TEST(TrailLock, ALockFileThatIsALinkIsNotFollowed)
{
    TempDir run;
    const std::string elsewhere = run.write("elsewhere", "keep\n");
    ASSERT_EQ(::symlink(elsewhere.c_str(), (run.str() + "/" + TrailLock::kFileName).c_str()), 0);
    EXPECT_THROW(TrailLock::take(run.str()), std::runtime_error);
    EXPECT_EQ(run.read("elsewhere"), "keep\n");
}

} // namespace
