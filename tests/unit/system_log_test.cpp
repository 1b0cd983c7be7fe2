// The system log's copies: every line of the trail, whole with its seq and hash (a sign-in, an
// answer's lines naming its operator), and an error report reach a syslog socket (a bound datagram socket of the test's own here, as /dev/log is where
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

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> split;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        split.push_back(text.substr(start, end - start));
    return split;
}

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
        // Each of the trail's lines whole, with its seq and hash, as the file has it; then the report.
        const auto trail = lines(folder.read("run/audit.log"));
        ASSERT_EQ(trail.size(), 4u);
        ASSERT_EQ(got.size(), 5u);
        const std::string pid = "qph-panel[" + std::to_string(::getpid()) + "]: " + runtime.project().audit.panel + ": ";
        for (std::size_t i = 0; i < trail.size(); ++i) {
            // <13>: user facility, notice; <11>: user facility, error.
            EXPECT_TRUE(got[i].starts_with("<13>")) << got[i];
            EXPECT_TRUE(got[i].ends_with(pid + trail[i])) << got[i];
            EXPECT_TRUE(trail[i].starts_with("seq " + std::to_string(i + 1) + " ")) << trail[i];
        }
        EXPECT_NE(got[0].find(pid + "seq 1 "), std::string::npos) << got[0];
        EXPECT_NE(got[0].find(" panel started: version \""), std::string::npos) << got[0];
        EXPECT_NE(got[1].find(" sign-in \"mara\" sha256:"), std::string::npos) << got[1];
        EXPECT_NE(got[2].find(" sending write \"" + kBitsZs + "\" 8 machine \"M1\" key \"OK\" order \"\" state \"\" language \"\" by \"mara\" sha256:"),
                  std::string::npos)
            << got[2];
        EXPECT_NE(got[3].find(" write \"" + kBitsZs + "\" 8 delivered by \"mara\" for seq 3 sha256:"), std::string::npos)
            << got[3];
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
    const std::string pid = "qph-panel[" + std::to_string(::getpid()) + "]: " + runtime.project().audit.panel + ": ";
    const auto trail = lines(folder.read("run/audit.log"));
    ASSERT_EQ(trail.size(), 2u);
    EXPECT_TRUE(trail[1].find(" sign-in failed \"mara\" (account expired) sha256:") != std::string::npos) << trail[1];
    EXPECT_TRUE(got[1].ends_with(pid + trail[1])) << got[1];
}

} // namespace
