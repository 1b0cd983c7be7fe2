// Operators signing in through the trail service (pam_wrapper and the tests' PAM module for the
// accounts a real stack cannot make): who PAM settled on, what refusals say, the lines each
// sign-in leaves, the wait after a failure, and that the password is nowhere but in the check.
#include "trail_service/client/service_sign_in.h"
#include "trail_service/client/service_trail.h"
#include "service_process.h"

#include "protocol/handshake.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qph;
using namespace qph::access;
using namespace qph::runtime;
using namespace qph::trail_service;

namespace {

const std::string kBitsZs = protocol::HandshakeName("M1", protocol::BitsZSSuffix);

std::string fileText(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The trail of a panel `name` that has started, on a service that runs.
std::shared_ptr<ServiceTrail> startedPanel(const Service &service, const std::string &name = "line-3")
{
    auto trail = std::make_shared<ServiceTrail>(service.socket(), name, "/plant/project");
    EXPECT_TRUE(trail->beginSession("1.0", "/plant/project", "/plant/run")) << trail->status().problem;
    return trail;
}

TEST(ServiceSignIn, TheServiceChecksThePasswordAndTheLinesNameWhomPamSettledOn)
{
    const struct {
        const char *user, *password;
        const char *signedIn; // PAM_USER; "" when refused
        SignInRefusal refusal;
        const char *problem;
        std::vector<std::string> messages;
        const char *line; // the trail's last record
    } cases[] = {
        {"mara", "shift-secret", "mara", SignInRefusal::None, "", {}, "sign-in \"mara\""},
        {"shift-lead", "module-secret", "mara", SignInRefusal::None, "", {"Signed in as mara, the shift's lead"},
         "sign-in \"mara\""},
        {"mara", "wrong-secret", "", SignInRefusal::WrongUserOrPassword, "wrong user or password", {},
         "sign-in failed \"mara\" (wrong user or password)"},
        {"expired", "module-secret", "", SignInRefusal::AccountExpired, "account expired",
         {"Your account has expired; please contact your system administrator."},
         "sign-in failed \"expired\" (account expired)"},
        {"locked", "module-secret", "", SignInRefusal::AccountLocked, "account locked or not permitted", {},
         "sign-in failed \"locked\" (account locked or not permitted)"},
    };
    Service service;
    ASSERT_TRUE(service.process.start()) << service.process.said();
    int panel = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.password);
        // A panel each, so that no case waits for the one before it to have failed.
        const std::string name = "panel-" + std::to_string(++panel);
        const auto trail = startedPanel(service, name);
        std::string password = c.password;
        const SignInOutcome outcome = ServiceSignIn(trail).signIn(c.user, password);
        EXPECT_TRUE(password.empty()) << "the password outlived the check";
        EXPECT_EQ(outcome.refusal, c.refusal);
        EXPECT_EQ(outcome.problem, c.problem);
        EXPECT_EQ(outcome.messages, c.messages);
        ASSERT_EQ(outcome.signedIn.has_value(), *c.signedIn != 0);
        if (outcome.signedIn) {
            EXPECT_EQ(outcome.signedIn->user, c.signedIn);
            auto groups = outcome.signedIn->groups;
            std::sort(groups.begin(), groups.end());
            EXPECT_EQ(groups, (std::vector<std::string>{"mara", "shift"}));
        }
        EXPECT_EQ(service.lastLine(name).record, c.line);
        // The answer after it names the operator the service signed in, whatever the panel says.
        const auto seq = trail->sending(kBitsZs, Variant(Int16(8)), "tom");
        ASSERT_TRUE(seq) << trail->status().problem;
        EXPECT_EQ(service.lastLine(name).by, *c.signedIn ? c.signedIn : "anyone");
        EXPECT_EQ(trail->status().operatorName, *c.signedIn ? c.signedIn : "anyone");
        ASSERT_TRUE(trail->record(kBitsZs, Variant(Int16(8)), WriteOutcome::Delivered, {}, "tom", seq));
        EXPECT_EQ(service.lastLine(name).by, *c.signedIn ? c.signedIn : "anyone");
    }
    for (const auto &trail : service.trails())
        for (const auto &c : cases)
            EXPECT_EQ(fileText(trail).find(c.password), std::string::npos) << trail << " holds a password";
    EXPECT_EQ(service.process.said().find("secret"), std::string::npos) << service.process.said();
}

TEST(ServiceSignIn, AFailureMakesThePanelWaitAndTheWaitIsNoCheck)
{
    Service service;
    ASSERT_TRUE(service.process.start()) << service.process.said();
    const auto trail = startedPanel(service);
    std::string password = "wrong";
    EXPECT_EQ(ServiceSignIn(trail).signIn("mara", password).refusal, SignInRefusal::WrongUserOrPassword);
    const std::size_t lines = service.lines().size();
    // The right password, too soon: refused unchecked, and no line.
    password = "shift-secret";
    const SignInOutcome early = ServiceSignIn(trail).signIn("mara", password);
    EXPECT_FALSE(early.signedIn);
    EXPECT_EQ(early.problem, "wait 1 s before the next sign-in after a failed one");
    EXPECT_EQ(service.lines().size(), lines);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    password = "shift-secret";
    EXPECT_TRUE(ServiceSignIn(trail).signIn("mara", password).signedIn);
}

TEST(ServiceSignIn, AnOperatorIsSignedOutByTheServiceOnlyWhenTheirPanelGoesAndWhenTheServiceRestarts)
{
    Service service;
    ASSERT_TRUE(service.process.start()) << service.process.said();
    {
        const auto trail = startedPanel(service);
        std::string password = "shift-secret";
        ASSERT_TRUE(ServiceSignIn(trail).signIn("mara", password).signedIn);
        // The panel's own record of the sign-in is the service's already.
        EXPECT_TRUE(trail->note("sign-in \"mara\"", "mara"));
        EXPECT_EQ(service.lines().size(), 2u);
        // Signing out another has no effect; the operator's own sign-out is written.
        EXPECT_TRUE(trail->note("sign-out \"tom\" (idle)", "tom"));
        EXPECT_EQ(service.lines().size(), 2u);
        EXPECT_TRUE(trail->note("sign-out \"mara\" (idle)", "mara"));
        EXPECT_EQ(service.lastLine().record, "sign-out \"mara\" (idle)");
        password = "module-secret";
        ASSERT_TRUE(ServiceSignIn(trail).signIn("shift-lead", password).signedIn);
    }
    // The panel went without signing its operator out.
    for (int i = 0; i < 200 && service.lastLine("line-3").kind != TrailLine::Kind::SignOut; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(service.lastLine("line-3").record, "sign-out \"mara\" (connection lost)");
    // A service that restarts knows nobody on the new connection, and says whom its lines name.
    {
        const auto trail = startedPanel(service, "line-4");
        std::string password = "shift-secret";
        ASSERT_TRUE(ServiceSignIn(trail).signIn("mara", password).signedIn);
        ASSERT_EQ(service.process.stop(), 0);
        ASSERT_TRUE(service.process.start());
        EXPECT_TRUE(trail->sending(kBitsZs, Variant(Int16(8)), "mara"));
        EXPECT_EQ(trail->status().operatorName, "anyone");
        EXPECT_EQ(service.lastLine("line-4").by, "anyone");
    }
}

} // namespace
