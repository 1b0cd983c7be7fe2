// What the loader and the registry refuse to use, each with the reason a host hears, and a
// folder swapped under the loader while it loads.
#include "safe_open/checked_path.h"
#include "server/loader.h"
#include "server/registry.h"

#include "unit/scratch_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if !defined(QPH_FAKE_SERVER_SOUND) || !defined(QPH_FAKE_SERVER_ATTACKER) || !defined(QPH_FAKE_SERVER_INCOMPLETE) || \
    !defined(QPH_FAKE_SERVER_NODELETE)
#error "the loader's test needs the four stand-in libraries of unit/fake_server_library.cpp"
#endif

namespace qph::server {
namespace {

namespace fs = std::filesystem;

const Guid kFakeClass = guid("{0F0F0F0F-1111-2222-3333-444455556666}");
constexpr HResult kAttackerRegisters = 0x0BADC0DE;
constexpr HResult kNodeleteRegisters = 0x00DE1E7E;

// A copy of `library` at `path`, its folders made as needed; mode 0644, as a package installs it.
void place(const char *library, const fs::path &path)
{
    fs::create_directories(path.parent_path());
    // Overwriting lets a case put another library in the place of the one Layout has already
    // copied. The copy takes over the mode of the source, which may be group-writable in a build
    // tree, so the mode is set explicitly afterwards.
    fs::copy_file(library, path, fs::copy_options::overwrite_existing);
    ::chmod(path.c_str(), 0644);
}

std::string entryText(const std::string &library)
{
    return formatEntry(ClassEntry{"Vendor.Fake", kFakeClass, library, {}});
}

// Runs `args` through `sudo -n`; true when it ran and succeeded.
bool bySudo(std::vector<std::string> args)
{
    args.insert(args.begin(), {"sudo", "-n"});
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, "sudo", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether files may be given to another user here: as root, or through a sudo that asks nothing.
bool canGiveAway()
{
    static const bool can = ::geteuid() == 0 || bySudo({"true"});
    return can;
}

// Gives `path` (a link itself, not what it names) to `user`.
void chownOrSay(const fs::path &path, uid_t user)
{
    const std::string owner = std::to_string(user) + ":" + std::to_string(user);
    if (::geteuid() == 0 ? ::lchown(path.c_str(), user, user) != 0 : !bySudo({"chown", "-h", owner, path.string()}))
        std::fprintf(stderr, "cannot give %s to user %u\n", path.c_str(), unsigned(user));
}

// Takes everything below `folder` back from other users, so that it can be removed.
void takeBack(const fs::path &folder)
{
    if (::geteuid() != 0)
        bySudo({"chown", "-R", "-h", std::to_string(::geteuid()) + ":" + std::to_string(::getegid()), folder.string()});
}

// One set-up below `root`: the fake class's library at `library`, and the registry with its entry.
struct Layout {
    // Members are initialised in the order of declaration, and entry is built from registry, so
    // registry has to stay ahead of it.
    fs::path root, library, registry, entry;

    explicit Layout(const fs::path &at)
        : root(at), library(at / "lib" / "libfake.so"), registry(at / "registry"),
          entry(registry / "0F0F0F0F-1111-2222-3333-444455556666.ini")
    {
        place(QPH_FAKE_SERVER_SOUND, library);
        fs::create_directories(registry);
        writeEntry(entryText(library.string()));
    }
    void writeEntry(const std::string &text) const
    {
        std::ofstream(entry, std::ios::binary | std::ios::trunc) << text;
        ::chmod(entry.c_str(), 0644);
    }
    // The library moved to sticky/sub/, sticky/ of mode 1777 as /tmp is.
    void moveBelowSticky() const
    {
        const fs::path moved = root / "sticky" / "sub" / "libfake.so";
        place(QPH_FAKE_SERVER_SOUND, moved);
        ::chmod((root / "sticky").c_str(), 01777);
        writeEntry(entryText(moved.string()));
    }
    void replaceEntryByLinkTo(const fs::path &target) const
    {
        fs::remove(entry);
        fs::create_symlink(target, entry);
    }
};

// Finds the fake class and loads its library as a host does; empty when both went through.
std::string refusalOf(const Layout &layout)
{
    // Whichever step fails fills in the message. The module is local and released on return, which
    // the check for leftover libraries relies on.
    std::string error;
    const auto entry = Registry(layout.registry).findByProgId("Vendor.Fake", &error);
    if (!entry)
        return error;
    const auto module = ServerModule::load(entry->library, &error);
    if (!module)
        return error;
    // Only the sound library answers Ok. Any other answer becomes a text of its own, so loading
    // the wrong file cannot pass for success.
    return module->registerServer() == hr::Ok ? "" : "the wrong library was loaded";
}

bool stillLoaded(const fs::path &library)
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process and never loads it.
    // Such a handle adds a reference, so it is closed again at once.
    void *handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

struct SetUp {
    const char *what;
    std::function<void(const Layout &)> spoil;
    std::vector<std::string> reason; // parts of the message; none: it loads
    bool givesAway = false;          // gives a file to another user: root, or passwordless sudo
};

// The set-ups of one table, those that give a file away apart, so that they skip on their own.
void checkSetUps(bool givingAway)
{
    const SetUp cases[] = {
        {"a sound set-up", [](const Layout &) {}, {}},
        {"a writable grandparent",
         [](const Layout &l) {
             place(QPH_FAKE_SERVER_SOUND, l.root / "open" / "sub" / "libfake.so");
             ::chmod((l.root / "open").c_str(), 0777);
             l.writeEntry(entryText((l.root / "open" / "sub" / "libfake.so").string()));
         },
         {"/open\" is writable by group or others (mode 0777)"}},
        {"a symlink into a world-writable folder, sticky or not",
         [](const Layout &l) {
             place(QPH_FAKE_SERVER_SOUND, l.root / "shared" / "libfake.so");
             ::chmod((l.root / "shared").c_str(), 01777);
             fs::create_symlink("shared", l.root / "linked");
             l.writeEntry(entryText((l.root / "linked" / "libfake.so").string()));
         },
         {"/shared\" is writable by group or others (mode 1777)"}},
        // A sticky folder that root or the loading user owns (as /tmp) may be passed through as
        // long as what is taken from it is root's or the loading user's too.
        {"a library below a sticky world-writable folder of its own user",
         [](const Layout &l) { l.moveBelowSticky(); }, {}},
        {"a link of its own user in a sticky world-writable folder",
         [](const Layout &l) {
             l.moveBelowSticky();
             fs::create_symlink("sub", l.root / "sticky" / "link");
             l.writeEntry(entryText((l.root / "sticky" / "link" / "libfake.so").string()));
         },
         {}},
        {"a sticky world-writable folder of another user",
         [](const Layout &l) {
             l.moveBelowSticky();
             chownOrSay(l.root / "sticky", 4242);
         },
         {"/sticky\" belongs to user 4242, neither root nor user"}, true},
        {"a folder of another user in a sticky world-writable folder",
         [](const Layout &l) {
             l.moveBelowSticky();
             chownOrSay(l.root / "sticky" / "sub", 4242);
         },
         {"/sticky/sub\" belongs to user 4242, neither root nor user"}, true},
        {"a link of another user in a sticky world-writable folder",
         [](const Layout &l) {
             l.moveBelowSticky();
             fs::create_symlink("sub", l.root / "sticky" / "link");
             chownOrSay(l.root / "sticky" / "link", 4242);
             l.writeEntry(entryText((l.root / "sticky" / "link" / "libfake.so").string()));
         },
         {"the symbolic link \"", "/sticky/link\" belongs to user 4242, neither root nor user"}, true},
        {"a library straight in a sticky world-writable folder",
         [](const Layout &l) {
             place(QPH_FAKE_SERVER_SOUND, l.root / "sticky" / "libfake.so");
             ::chmod((l.root / "sticky").c_str(), 01777);
             l.writeEntry(entryText((l.root / "sticky" / "libfake.so").string()));
         },
         {"/sticky\" is writable by group or others (mode 1777)"}},
        {"a registry folder that is sticky and world-writable",
         [](const Layout &l) { ::chmod(l.registry.c_str(), 01777); },
         {"/registry\" is writable by group or others (mode 1777)"}},
        {"a symbolic link that leads to itself",
         [](const Layout &l) {
             fs::create_symlink("loop", l.root / "loop");
             l.writeEntry(entryText((l.root / "loop" / "libfake.so").string()));
         },
         {"/loop/libfake.so\" leads through more than 40 symbolic links"}},
        {"a library others may write",
         [](const Layout &l) { ::chmod(l.library.c_str(), 0664); }, {"/libfake.so\" is writable by group or others"}},
        {"an entry of mode 0666", [](const Layout &l) { ::chmod(l.entry.c_str(), 0666); },
         {"not used: \"", ".ini\" is writable by group or others (mode 0666)"}},
        {"a registry folder of mode 0777", [](const Layout &l) { ::chmod(l.registry.c_str(), 0777); },
         {"/registry\" is writable by group or others (mode 0777)"}},
        {"an entry that is a symlink to another user's file",
         [](const Layout &l) {
             fs::create_directories(l.root / "other");
             const fs::path foreign = l.root / "other" / "entry.ini";
             std::ofstream(foreign) << entryText(l.library.string());
             ::chmod(foreign.c_str(), 0644);
             chownOrSay(foreign, 4242);
             l.replaceEntryByLinkTo("../other/entry.ini");
         },
         {"/other/entry.ini\" belongs to user 4242, neither root nor user"}, true},
        {"an entry that is a FIFO",
         [](const Layout &l) {
             fs::remove(l.entry);
             ::mkfifo(l.entry.c_str(), 0644);
         },
         {".ini\" is a FIFO, not a regular file"}},
        {"an entry linked to /dev/zero", [](const Layout &l) { l.replaceEntryByLinkTo("/dev/zero"); },
         {"\"/dev/zero\" is a character device, not a regular file"}},
        {"an entry over 64 KiB",
         [](const Layout &l) { l.writeEntry(entryText(l.library.string()) + "# " + std::string(64 * 1024, 'x') + "\n"); },
         {".ini\": larger than 64 KiB"}},
        {"a line break inside a value",
         [](const Layout &l) {
             l.writeEntry("[Class]\nProgID = Vendor.Fake\nClassID = " + toString(kFakeClass) + "\nLibrary = " +
                          l.library.string() + "\rLibrary = /elsewhere.so\n");
         },
         {".ini\": line 4: a line break or NUL inside the line"}},
        {"a key given twice",
         [](const Layout &l) { l.writeEntry(entryText(l.library.string()) + "[Class]\nLibrary = /elsewhere.so\n"); },
         {".ini\": line 7: Class.Library is given twice"}},
        {"a trailing blank in Library, which names another file",
         [](const Layout &l) { l.writeEntry(entryText(l.library.string() + " ")); },
         {"cannot load \"", "/libfake.so \": cannot open \"", "No such file or directory"}},
        {"a library without its entry points",
         [](const Layout &l) { place(QPH_FAKE_SERVER_INCOMPLETE, l.library); },
         {"/libfake.so\" is no server library: DllGetClassObject is missing"}},
    };
    for (const SetUp &c : cases) {
        if (c.givesAway != givingAway)
            continue;
        ScratchFolder scratch;
        ASSERT_FALSE(scratch.path().empty());
        const Layout layout(scratch.path());
        c.spoil(layout);
        const std::string refusal = refusalOf(layout);
        if (c.givesAway)
            takeBack(scratch.path());
        if (c.reason.empty())
            EXPECT_EQ(refusal, "") << c.what;
        else
            EXPECT_NE(refusal, "") << c.what;
        for (const std::string &part : c.reason)
            EXPECT_NE(refusal.find(part), std::string::npos) << c.what << ": " << refusal;
        EXPECT_FALSE(stillLoaded(layout.library)) << c.what << ": nothing stays loaded that nothing uses";
    }
}

TEST(ServerLoaderChecks, eachUnsafeSetUpIsRefusedWithItsReason) { checkSetUps(false); }

TEST(ServerLoaderChecks, eachSetUpWithAnotherUsersFileIsRefused)
{
    if (!canGiveAway())
        GTEST_SKIP() << "giving a file to another user needs root or passwordless sudo";
    checkSetUps(true);
}

// A sticky world-writable folder may be passed through, never ended in, however the path gets
// there.
TEST(ServerLoaderChecks, aStickyFolderIsAWayNeverAnEnd)
{
    ScratchFolder scratch;
    const fs::path sticky = scratch.path() / "sticky";
    fs::create_directories(sticky / "inner");
    ::chmod(sticky.c_str(), 01777);
    const struct {
        fs::path path;
        const char *refusal; // empty: opened
    } cases[] = {
        {sticky / "inner", ""},
        {sticky, "/sticky\" is writable by group or others (mode 1777)"},
        {sticky / "inner" / "..", "/sticky\" is writable by group or others (mode 1777)"},
        {sticky / "inner" / ".." / "inner", ""},
    };
    for (const auto &c : cases) {
        const safe_open::CheckedPath opened = safe_open::openChecked(c.path.string(), safe_open::PathKind::Folder);
        if (*c.refusal == '\0')
            EXPECT_TRUE(opened) << c.path << ": " << opened.refusal;
        else
            EXPECT_NE(opened.refusal.find(c.refusal), std::string::npos) << c.path << ": " << opened.refusal;
    }
}

// An attacker who may swap two names of a folder on the way exchanges a link to the sound
// library's folder with a folder of their own, again and again while the host loads.
TEST(ServerLoaderChecks, aFolderSwappedWhileLoadingNeverLoadsTheAttackersLibrary)
{
    ScratchFolder scratch;
    const fs::path root = scratch.path();
    place(QPH_FAKE_SERVER_SOUND, root / "sound" / "libfake.so");
    place(QPH_FAKE_SERVER_ATTACKER, root / "attacker" / "libfake.so");
    ::chmod((root / "attacker").c_str(), 0777);
    // "lib" starts as a link to the sound folder. Each exchange makes it in turn that link or the
    // real folder of mode 0777, which the loader has to refuse. The foreign library could get in
    // only if one folder were checked and the other one opened.
    fs::create_symlink("sound", root / "lib");
    const int folder = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // Tries the exchange before relying on it; the second call puts both names back as they were.
    // The descriptor is closed first because GTEST_SKIP leaves the test.
    if (::renameat2(folder, "lib", folder, "attacker", RENAME_EXCHANGE) != 0 ||
        ::renameat2(folder, "lib", folder, "attacker", RENAME_EXCHANGE) != 0) {
        ::close(folder);
        GTEST_SKIP() << "this file system cannot exchange two names";
    }

    // Atomic because the swapping thread and the loading loop use them at the same time.
    std::atomic<bool> done{false};
    std::atomic<int> swaps{0};
    std::thread attacker([&] {
        while (!done)
            if (::renameat2(folder, "lib", folder, "attacker", RENAME_EXCHANGE) == 0)
                ++swaps;
    });
    int sound = 0, foreign = 0;
    const std::string path = (root / "lib" / "libfake.so").string();
    // A refused load counts for neither side, as refusal is the right answer while the open folder
    // is in place.
    for (int i = 0; i < 1000; ++i)
        if (auto module = ServerModule::load(path))
            ++(module->registerServer() == kAttackerRegisters ? foreign : sound);
    // Must come before join, or the thread would never leave its loop. The descriptor is closed
    // only after join because the thread still uses it until then.
    done = true;
    attacker.join();
    ::close(folder);

    EXPECT_EQ(foreign, 0);
    // A library can run code while it is being opened, before registerServer is called. A load
    // rejected after that point would leave the foreign count at 0, so this mark is checked
    // separately.
    EXPECT_EQ(std::getenv("QPH_ATTACKER_CODE_RAN"), nullptr) << "the attacker's code ran";
    EXPECT_GT(sound, 0) << "the sound library loads whenever its folder is in place";
    // Without a single successful swap, the zero foreign loads would prove nothing.
    EXPECT_GT(swaps.load(), 0);
}

// A library the dynamic loader never unloads keeps the name it was opened by, a /proc/self/fd/N
// name too; a later library whose descriptor gets that number must still run its own code.
TEST(ServerLoaderChecks, aLibraryThatStaysLoadedNeverStandsInForALaterOne)
{
    struct Case {
        const char *what;
        // Leaves libraries that are never unloaded behind, known by descriptor names now free.
        std::function<void(const fs::path &root)> before;
    };
    const Case cases[] = {
        {"one the loader loaded and let go",
         [](const fs::path &root) {
             place(QPH_FAKE_SERVER_NODELETE, root / "first" / "libfake.so");
             auto first = ServerModule::load((root / "first" / "libfake.so").string());
             ASSERT_TRUE(first);
             EXPECT_EQ(first->registerServer(), kNodeleteRegisters);
         }},
        // Every low descriptor number names one of them, so whichever the loader gets is taken.
        {"ones the program opened through descriptors it closed",
         [](const fs::path &root) {
             std::vector<int> fds;
             for (int i = 0; i < 32; ++i) {
                 const fs::path copy = root / "held" / (std::to_string(i) + ".so");
                 place(QPH_FAKE_SERVER_NODELETE, copy);
                 const int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
                 ASSERT_GE(fd, 0);
                 fds.push_back(fd);
                 ASSERT_NE(::dlopen(("/proc/self/fd/" + std::to_string(fd)).c_str(), RTLD_NOW | RTLD_LOCAL), nullptr)
                     << ::dlerror();
             }
             for (int fd : fds)
                 ::close(fd);
         }},
    };
    for (const Case &c : cases) {
        ScratchFolder scratch;
        c.before(scratch.path());
        place(QPH_FAKE_SERVER_SOUND, scratch.path() / "second" / "libfake.so");
        std::string error;
        auto second = ServerModule::load((scratch.path() / "second" / "libfake.so").string(), &error);
        ASSERT_TRUE(second) << c.what << ": " << error;
        EXPECT_EQ(second->registerServer(), hr::Ok) << c.what << ": the library left loaded ran instead";
    }
}

} // namespace
} // namespace qph::server
