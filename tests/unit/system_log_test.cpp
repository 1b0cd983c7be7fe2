// The system log's copies: a sign-in, an answer's audit line naming its operator, and an error report
// reach a syslog socket (a bound datagram socket of the test's own here, as /dev/log is where
// journald does not run); a project that turns the copies off sends none.
#include "protocol/handshake.h"
#include "runtime/hmi_runtime.h"
#include "runtime_temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qph;
using namespace qph::runtime;

namespace {

const std::string kBitsZs = protocol::HandshakeName("M1", protocol::BitsZSSuffix);

// A syslog daemon's socket: what was sent to it so far, a datagram each.
class FakeSyslog {
public:
    explicit FakeSyslog(std::string path) : path_(std::move(path))
    {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof(address.sun_path) - 1);
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    }
    ~FakeSyslog() { ::close(fd_); }
    bool bound() const { return bound_; }
    const std::string &path() const { return path_; }
    std::vector<std::string> received() const
    {
        std::vector<std::string> datagrams;
        char buffer[8192];
        for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            datagrams.emplace_back(buffer, static_cast<std::size_t>(n));
        return datagrams;
    }

private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
};

std::string project(const std::string &logging)
{
    return "[project]\nname = \"Line 4\"\nrun_folder = \"run\"\n[access]\nanswer = [\"shift\"]\n" + logging +
           "[[tags]]\nname = \"" + kBitsZs + "\"\nvalue = 0\n";
}

TEST(SystemLog, AnAnswerAndAReportReachSyslogWithTheOperatorsName)
{
    for (const bool on : {true, false}) {
        TempDir folder;
        folder.write("texts.csv", "id,en\n");
        FakeSyslog syslog(folder.str() + "/log");
        ASSERT_TRUE(syslog.bound());
        HmiRuntime runtime(Project::parse(project(on ? "" : "[logging]\nsystem_log = false\n"), folder.str(), "project.toml"),
                           HmiRuntime::Options{false, syslog.path()});
        runtime.session().signIn({"mara", {"shift"}});
        Variant ok(Int16(8)), result;
        runtime.createVariableAccess()->WriteVariable(kBitsZs, ok, result);
        std::vector<Variant> args{Variant(Int16(9)), Variant("Subscript out of range"), Variant("QuenloParameterHandling"),
                                  Variant("Antwort1"), Variant::boolean(True)};
        runtime.createErrorReporter()->call("ErrMessage", args);

        const auto got = syslog.received();
        if (!on) {
            EXPECT_TRUE(got.empty()) << got.front();
            continue;
        }
        ASSERT_EQ(got.size(), 5u);
        const std::string pid = "qph-panel[" + std::to_string(::getpid()) + "]: Line 4: ";
        EXPECT_NE(got[0].find(pid + "panel started: version \""), std::string::npos) << got[0];
        // <13>: user facility, notice; <11>: user facility, error.
        EXPECT_TRUE(got[1].starts_with("<13>")) << got[1];
        EXPECT_TRUE(got[1].ends_with(pid + "sign-in \"mara\"")) << got[1];
        EXPECT_TRUE(got[2].ends_with(pid + "sending write \"" + kBitsZs + "\" 8 machine \"M1\" key \"OK\" order \"\" state \"\" language \"\" by \"mara\"")) << got[2];
        EXPECT_TRUE(got[3].starts_with("<13>")) << got[3];
        EXPECT_TRUE(got[3].ends_with(pid + "write \"" + kBitsZs + "\" 8 delivered by \"mara\" for seq 3")) << got[3];
        EXPECT_TRUE(got[4].starts_with("<11>")) << got[4];
        EXPECT_TRUE(got[4].ends_with(pid + "report 9 \"Subscript out of range\" \"QuenloParameterHandling\" \"Antwort1\" first=True"))
            << got[4];
    }
}

TEST(SystemLog, AFailedSignInReachesSyslogAsWellAsTheTrail)
{
    TempDir folder;
    folder.write("texts.csv", "id,en\n");
    FakeSyslog syslog(folder.str() + "/log");
    ASSERT_TRUE(syslog.bound());
    HmiRuntime runtime(Project::parse(project(""), folder.str(), "project.toml"), HmiRuntime::Options{false, syslog.path()});
    runtime.session().signInFailed("mara", "account expired");
    const auto got = syslog.received();
    ASSERT_EQ(got.size(), 2u); // after the panel's start
    const std::string pid = "qph-panel[" + std::to_string(::getpid()) + "]: Line 4: ";
    EXPECT_TRUE(got[1].ends_with(pid + "sign-in failed \"mara\" (account expired)")) << got[1];
    EXPECT_NE(folder.read("run/audit.log").find("sign-in failed \"mara\" (account expired)"), std::string::npos);
}

} // namespace
