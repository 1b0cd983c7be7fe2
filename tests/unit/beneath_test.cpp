// Opening beneath a held folder: names and links that stay inside are followed, every way out
// is refused, by the kernel's resolution and by the component walk alike; and a writer that
// swaps the plant's log or its drive folder for a link elsewhere never gets a line of the
// outside file read.
#include "safe_open/beneath.h"
#include "runtime/files/runtime_files.h"
#include "runtime_temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace qph::runtime;
using namespace qph::safe_open;

namespace {

// The races end after 2000 reads, or at this bound on a machine too busy to get there.
std::chrono::steady_clock::time_point deadline() { return std::chrono::steady_clock::now() + std::chrono::seconds(30); }

const BeneathWalk kWalks[] = {BeneathWalk::Kernel, BeneathWalk::Components};
const char *walkName(BeneathWalk walk) { return walk == BeneathWalk::Kernel ? "kernel" : "components"; }

std::string readAll(int fd)
{
    std::string bytes;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

Folder opened(const std::string &path)
{
    int error = 0;
    Folder folder = Folder::open(path, error);
    EXPECT_EQ(error, 0) << path;
    return folder;
}

TEST(Beneath, LinksInsideAreFollowedAndEveryWayOutIsRefused)
{
    TempDir root, outside;
    outside.write("secret", "outside");
    root.write("a.txt", "a");
    root.write("Sub/b.txt", "b");
    const auto link = [&](const std::string &target, const std::string &name) {
        std::filesystem::create_symlink(target, root.path() / name);
    };
    link("Sub/b.txt", "relative");
    link("../a.txt", "Sub/back");                 // climbs, but stays inside
    link((root.path() / "a.txt").string(), "absolute");
    link("../" + outside.path().filename().string() + "/secret", "up");
    link((outside.path() / "secret").string(), "elsewhere");
    link(outside.str(), "folder");
    link("/proc/self/root/etc/hostname", "magic");
    link("loop", "loop");
    link(root.str(), "Sub/root");

    struct Case {
        const char *name;
        const char *content; // nullptr: refused
        int error;
    } cases[] = {
        {"a.txt", "a", 0},
        {"sub\\B.TXT", "b", 0}, // matched ignoring case
        {"Sub/./b.txt", "b", 0},
        {"relative", "b", 0},
        {"Sub\\back", "a", 0},
        {"absolute", "a", 0},
        {"Sub\\root\\a.txt", "a", 0},
        {"missing.txt", nullptr, ENOENT},
        {"up", nullptr, EXDEV},
        {"elsewhere", nullptr, EXDEV},
        {"folder\\secret", nullptr, EXDEV},
        {"magic", nullptr, EXDEV},
        {"loop", nullptr, ELOOP},
        {"..\\a.txt", nullptr, EXDEV},
        {"Sub\\..\\a.txt", nullptr, EXDEV}, // refused as written, even landing inside
        {"/etc/hostname", nullptr, EXDEV},
        {"C:\\a.txt", nullptr, EXDEV},
        {"", nullptr, EXDEV},
    };
    const Folder folder = opened(root.str());
    for (BeneathWalk walk : kWalks)
        for (const auto &c : cases) {
            const Opened file = folder.openBeneath(c.name, O_RDONLY | O_NONBLOCK, walk);
            if (c.content) {
                ASSERT_TRUE(file.ok()) << walkName(walk) << " " << c.name << ": " << std::strerror(file.error);
                EXPECT_EQ(readAll(file.fd.get()), c.content) << walkName(walk) << " " << c.name;
            } else {
                EXPECT_FALSE(file.ok()) << walkName(walk) << " " << c.name;
                EXPECT_EQ(file.error, c.error) << walkName(walk) << " " << c.name << ": " << std::strerror(file.error);
            }
        }
}

// A writer in another thread swaps `name` between a regular file inside and a link to a file
// outside; `read` opens and reads it through the folder. At least 1000 reads, none of them
// the outside file's.
void raceLinkSwaps(const TempDir &root, const std::string &name, const std::function<std::string()> &read)
{
    TempDir outside;
    const std::string secret = outside.write("secret", "SECRET-OUTSIDE\r\n");
    const std::string path = root.str() + "/" + name, staged = path + ".staged";
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; !done && i < 1000000; ++i) {
            if (i % 2) {
                std::FILE *f = std::fopen(staged.c_str(), "wb");
                std::fputs("inside\r\n", f);
                std::fclose(f);
            } else {
                ::unlink(staged.c_str());
                ::symlink(secret.c_str(), staged.c_str());
            }
            ::rename(staged.c_str(), path.c_str());
        }
    });
    int reads = 0, inside = 0, outsideReads = 0;
    for (const auto until = deadline(); reads < 2000 && std::chrono::steady_clock::now() < until;) {
        const std::string text = read();
        if (text.empty())
            continue;
        ++reads;
        inside += text == "inside";
        outsideReads += text.find("SECRET") != std::string::npos;
    }
    done = true;
    writer.join();
    EXPECT_GE(reads, 1000);
    EXPECT_EQ(inside, reads);
    EXPECT_EQ(outsideReads, 0);
}

TEST(Beneath, ALogSwappedForALinkOutsideIsNeverReadThroughIt)
{
    for (BeneathWalk walk : kWalks) {
        SCOPED_TRACE(walkName(walk));
        TempDir root;
        root.write("qph_errors.log", "inside\r\n");
        const Folder folder = opened(root.str());
        raceLinkSwaps(root, "qph_errors.log", [&] {
            const Opened file = folder.openBeneath("qph_errors.log", O_RDONLY | O_NONBLOCK, walk);
            std::string text = file.ok() ? readAll(file.fd.get()) : "";
            return text.substr(0, text.find('\r'));
        });
    }
}

// The control's own order: exists, then the stamp, then the open of the plant's log.
std::string readAsTheControlDoes(RuntimeFileAccess &files)
{
    const std::string log = "C:\\RuzuzEdodad\\qph_errors.log";
    try {
        if (!files.exists(log))
            return {};
        files.stamp(log);
        auto file = files.open(log);
        return file->atEnd() ? std::string() : file->readLine();
    } catch (const std::exception &) {
        return {};
    }
}

TEST(Beneath, TheControlsLogSwappedForALinkOutsideIsNeverShown)
{
    TempDir drive;
    drive.write("RuzuzEdodad/qph_errors.log", "inside\r\n");
    DriveMapping drives;
    drives.map('C', drive.str());
    RuntimeFileAccess files(drives, std::make_shared<const CodePage>("WINDOWS-1252"));
    raceLinkSwaps(drive, "RuzuzEdodad/qph_errors.log", [&] { return readAsTheControlDoes(files); });
}

TEST(Beneath, ADriveFolderSwappedForALinkOutsideKeepsItsOriginal)
{
    TempDir run, outside;
    run.write("drive_c/RuzuzEdodad/qph_errors.log", "inside\r\n");
    outside.write("RuzuzEdodad/qph_errors.log", "SECRET-OUTSIDE\r\n");
    DriveMapping drives;
    drives.map('C', run.str() + "/drive_c");
    RuntimeFileAccess files(drives, std::make_shared<const CodePage>("WINDOWS-1252"));

    const std::string drive = run.str() + "/drive_c", kept = run.str() + "/drive_c.kept";
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; !done && i < 1000000; ++i) {
            if (i % 2) {
                ::unlink(drive.c_str());
                ::rename(kept.c_str(), drive.c_str());
            } else {
                ::rename(drive.c_str(), kept.c_str());
                ::symlink(outside.str().c_str(), drive.c_str());
            }
        }
    });
    int reads = 0, inside = 0, outsideReads = 0;
    for (const auto until = deadline(); reads < 2000 && std::chrono::steady_clock::now() < until;) {
        const std::string text = readAsTheControlDoes(files);
        reads += !text.empty();
        inside += text == "inside";
        outsideReads += text.find("SECRET") != std::string::npos;
    }
    done = true;
    writer.join();
    EXPECT_GE(reads, 1000);
    EXPECT_EQ(inside, reads); // the held folder, whatever its name is now
    EXPECT_EQ(outsideReads, 0);
}

} // namespace
