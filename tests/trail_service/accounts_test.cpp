// The trail service with real local accounts (root only: it makes them with useradd and chpasswd
// and removes them after): the service runs as an account of its own in group shadow, the panel
// as a kiosk account of the panels' group. Operators' passwords that the panel's account cannot
// check itself are checked by the service; the panel's account cannot write the trail; a second
// account is refused on the first account's panel.
#include "service_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kPanels = "qphtpanels";
constexpr const char *kService = "qphtsvc", *kPanel = "qphtpanel", *kOther = "qphtother";
constexpr const char *kOperators[][2] = {{"qphtop1", "Op-one-pass-1"}, {"qphtop2", "Op-two-pass-2"}};

int run(const std::string &command) { return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()); }

// What `command` prints, with `input` on its standard input; pam_wrapper's own notes left out.
std::string output(const std::string &command, const std::string &input = {})
{
    const std::string in = ::testing::TempDir() + "/qph-probe-input";
    std::ofstream(in) << input << "\n";
    ::chmod(in.c_str(), 0644);
    FILE *pipe = ::popen((command + " <" + in + " 2>&1").c_str(), "r");
    std::string text;
    char buffer[4096];
    for (std::size_t got; pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, got);
    if (pipe)
        ::pclose(pipe);
    std::remove(in.c_str());
    std::istringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("PWRAP_"))
            kept += line + "\n";
    return kept;
}

uid_t uidOf(const char *user)
{
    const passwd *account = ::getpwnam(user);
    return account ? account->pw_uid : 0;
}

// `as` running `program`: its own uid, group and supplementary groups, nothing of root's.
std::string as(const char *user, const std::string &groups = {})
{
    const passwd *account = ::getpwnam(user);
    return std::string("setpriv --reuid=") + user + " --regid=" + (account ? std::to_string(account->pw_gid) : user) +
           (groups.empty() ? std::string(" --init-groups") : " --groups=" + groups) + " -- ";
}

// PAM's stack of the tests: the system's pam_unix, through pam_wrapper, so that /etc/pam.d stays as it is.
std::string pamEnvironment(const std::string &folder)
{
    // A sanitizer's runtime need not come first when the wrapper is preloaded, and cannot take
    // the wrappers' RTLD_DEEPBIND, as for the other sign-in tests (tests/CMakeLists.txt).
    return std::string("env LD_PRELOAD=") + QPH_PAM_WRAPPER_LIBRARY + " PAM_WRAPPER=1 PAM_WRAPPER_SERVICE_DIR=" + folder +
           " UID_WRAPPER_DISABLE_DEEPBIND=1 ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0 ";
}

class ServiceAccounts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (::geteuid() != 0 || run("command -v useradd && command -v chpasswd && command -v setpriv") != 0 ||
            !::getgrnam("shadow") || !std::filesystem::exists(QPH_PAM_WRAPPER_LIBRARY))
            return;
        removeAccounts();
        ready_ = run(std::string("groupadd ") + kPanels) == 0 &&
                 run(std::string("useradd -M -s /usr/sbin/nologin -G shadow ") + kService) == 0 &&
                 run(std::string("useradd -M -s /usr/sbin/nologin -G ") + kPanels + " " + kPanel) == 0 &&
                 run(std::string("useradd -M -s /usr/sbin/nologin -G ") + kPanels + " " + kOther) == 0;
        for (const auto &[user, password] : kOperators)
            ready_ = ready_ && run(std::string("useradd -M -s /usr/sbin/nologin ") + user) == 0 &&
                     output(std::string("chpasswd"), std::string(user) + ":" + password).empty();
        ready_ = ready_ && stagePrograms();
    }
    static void TearDownTestSuite()
    {
        removeAccounts();
        if (!staged_.empty())
            std::filesystem::remove_all(staged_);
    }
    // The service and the probe copied where the tests' accounts can run them: the build folder
    // may lie in a home of mode 0700, as root's does.
    static bool stagePrograms()
    {
        char folder[] = "/tmp/qph-accounts-XXXXXX";
        if (!::mkdtemp(folder) || ::chmod(folder, 0755) != 0)
            return false;
        staged_ = folder;
        std::error_code error;
        for (const char *program : {QPH_TRAIL_SERVICE, QPH_ACCOUNT_PROBE}) {
            const auto copy = staged_ / std::filesystem::path(program).filename();
            if (!std::filesystem::copy_file(program, copy, error) || ::chmod(copy.c_str(), 0755) != 0)
                return false;
        }
        return true;
    }
    static std::string staged(const char *program) { return (staged_ / std::filesystem::path(program).filename()).string(); }
    static void removeAccounts()
    {
        for (const char *user : {kService, kPanel, kOther, kOperators[0][0], kOperators[1][0]})
            run(std::string("userdel ") + user);
        run(std::string("groupdel ") + kPanels);
    }

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: it makes local accounts with useradd and chpasswd and runs as them";
        if (!ready_)
            GTEST_SKIP() << "the local accounts cannot be made here (useradd, chpasswd, setpriv, group shadow, "
                            "pam_wrapper)";
        // The service makes its socket there.
        ::chmod(service_.dir.str().c_str(), 0755);
        const passwd *account = ::getpwnam(kService);
        ASSERT_TRUE(account);
        ASSERT_EQ(::chown(service_.dir.str().c_str(), account->pw_uid, account->pw_gid), 0);
        std::filesystem::create_directories(service_.state());
        ASSERT_EQ(::chown(service_.state().c_str(), account->pw_uid, account->pw_gid), 0);
        const std::string pam = service_.dir.str() + "/pam.d";
        std::filesystem::create_directories(pam);
        std::ofstream(pam + "/qph-panel") << "auth required pam_unix.so\naccount required pam_unix.so\n";
        service_.process.setPrefix({"sh", "-c", "exec " + as(kService, "shadow") + pamEnvironment(pam) + "\"$0\" \"$@\""});
        service_.process.setProgram(staged(QPH_TRAIL_SERVICE));
        ASSERT_TRUE(service_.process.start()) << service_.process.said();
        // The panels' group may connect, no other account.
        ASSERT_EQ(::chown(service_.socket().c_str(), uidOf(kService), ::getgrnam(kPanels)->gr_gid), 0);
        probe_ = pamEnvironment(pam) + staged(QPH_ACCOUNT_PROBE) + " ";
    }

    Service service_;
    std::string probe_;
    static inline bool ready_ = false;
    static inline std::filesystem::path staged_;
};

TEST_F(ServiceAccounts, LocalAccountsSignInThroughTheServiceAtAPanelThatCouldNotCheckThem)
{
    int panel = 0;
    for (const auto &[user, password] : kOperators) {
        SCOPED_TRACE(user);
        const std::string own = output(as(kPanel) + probe_ + "pam " + user, password);
        EXPECT_TRUE(own.starts_with("refused: ")) << own << "the panel's own account checked another account's password";
        const std::string name = "line-" + std::to_string(++panel);
        EXPECT_EQ(output(as(kPanel) + probe_ + "sign-in " + service_.socket() + " " + name + " " + user, password),
                  std::string("signed in ") + user + "\nsending 3\n")
            << service_.process.said();
        EXPECT_EQ(service_.line(1, name).record, "sign-in \"" + std::string(user) + "\"");
        EXPECT_EQ(service_.line(2, name).by, user);
        const std::string wrong = output(as(kPanel) + probe_ + "sign-in " + service_.socket() + " " + name + " " + user, "wrong");
        constexpr std::string_view kRefused = "refused: wrong user or password\nsending ";
        ASSERT_TRUE(wrong.starts_with(kRefused)) << wrong;
        const std::size_t seq = std::stoul(wrong.substr(kRefused.size()));
        EXPECT_EQ(service_.line(seq - 1, name).by, "anyone");
    }
}

TEST_F(ServiceAccounts, ThePanelsAccountCannotWriteTruncateReplaceOrRemoveTheTrail)
{
    ASSERT_EQ(output(as(kPanel) + probe_ + "sign-in " + service_.socket() + " line-1 " + kOperators[0][0], "wrong"),
              "refused: wrong user or password\nsending 3\n");
    const auto trail = service_.trail();
    ASSERT_FALSE(trail.empty());
    const std::string before = output("cat " + trail.string());
    ASSERT_FALSE(before.empty());
    struct stat file {};
    ASSERT_EQ(::stat(trail.c_str(), &file), 0);
    EXPECT_EQ(file.st_uid, uidOf(kService));
    EXPECT_EQ(file.st_mode & 07777, 0640u);
    EXPECT_EQ(output(as(kPanel) + probe_ + "write " + trail.string()),
              "append EACCES\ntruncate EACCES\ncreate beside EACCES\nreplace EACCES\nremove EACCES\n");
    EXPECT_EQ(output("cat " + trail.string()), before);
}

TEST_F(ServiceAccounts, ASecondAccountIsRefusedOnTheFirstAccountsPanel)
{
    ASSERT_EQ(output(as(kPanel) + probe_ + "open " + service_.socket() + " line-1"), "opened\n");
    const std::string refused = output(as(kOther) + probe_ + "open " + service_.socket() + " line-1");
    EXPECT_NE(refused.find("the trail of this panel belongs to the account with uid " + std::to_string(uidOf(kPanel))),
              std::string::npos)
        << refused;
    EXPECT_NE(service_.process.said().find("to uid " + std::to_string(uidOf(kOther))), std::string::npos)
        << service_.process.said();
    // Its own panel it may keep.
    EXPECT_EQ(output(as(kOther) + probe_ + "open " + service_.socket() + " line-2"), "opened\n");
    // An account outside the panels' group cannot even connect.
    EXPECT_NE(output(as(kOperators[0][0]) + probe_ + "open " + service_.socket() + " line-3").find("Permission denied"),
              std::string::npos);
}

} // namespace
