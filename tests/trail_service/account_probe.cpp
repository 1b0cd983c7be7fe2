// What a panel's account can do, run as that account by the tests of real accounts (setpriv):
//   account_probe sign-in SOCKET PANEL USER    password on standard input, through the service
//   account_probe pam USER                     password on standard input, PAM in this process
//   account_probe open SOCKET PANEL            opens the panel's trail at the service
//   account_probe write FILE                   tries to append to, truncate, replace and remove FILE
// Each prints one line per outcome.
#include "access/pam_sign_in.h"
#include "protocol/handshake.h"
#include "trail_service/client/service_sign_in.h"
#include "trail_service/client/service_trail.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace qph;

namespace {

void print(const access::SignInOutcome &outcome)
{
    if (outcome.signedIn)
        std::printf("signed in %s\n", outcome.signedIn->user.c_str());
    else
        std::printf("refused: %s\n", outcome.problem.c_str());
}

// "ok", or the errno's name of the failure.
const char *result(int status) { return status == 0 ? "ok" : strerrorname_np(errno); }

} // namespace

int main(int argc, char **argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    std::string password;
    if (what == "sign-in" && argc == 5) {
        std::getline(std::cin, password);
        auto trail = std::make_shared<trail_service::ServiceTrail>(argv[2], argv[3], "/plant/project");
        if (!trail->beginSession("1.0", "/plant/project", "/plant/run"))
            std::printf("refused: %s\n", trail->status().problem.c_str());
        print(trail_service::ServiceSignIn(trail).signIn(argv[4], password));
        const std::string bits = protocol::HandshakeName("M1", protocol::BitsZSSuffix);
        const auto seq = trail->sending(bits, Variant(Int16(8)), argv[4]);
        std::printf("sending %s\n", seq ? std::to_string(*seq).c_str() : trail->status().problem.c_str());
        trail->note(std::string("sign-out \"") + argv[4] + "\" (by hand)", argv[4]);
        trail->endSession();
        return 0;
    }
    if (what == "pam" && argc == 3) {
        std::getline(std::cin, password);
        print(access::PamSignIn().signIn(argv[2], password));
        return 0;
    }
    if (what == "open" && argc == 4) {
        trail_service::ServiceTrail trail(argv[2], argv[3], "/plant/project");
        std::printf("%s\n", trail.reserve() ? "opened" : ("refused: " + trail.status().problem).c_str());
        return 0;
    }
    if (what == "write" && argc == 3) {
        const std::string file = argv[2];
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
        std::printf("append %s\n", fd >= 0 ? "ok" : strerrorname_np(errno));
        std::printf("truncate %s\n", result(::truncate(file.c_str(), 0)));
        const std::string forged = file + ".forged";
        const int made = ::open(forged.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        std::printf("create beside %s\n", made >= 0 ? "ok" : strerrorname_np(errno));
        std::printf("replace %s\n", result(::rename("/dev/null", file.c_str())));
        std::printf("remove %s\n", result(::unlink(file.c_str())));
        return 0;
    }
    std::fprintf(stderr, "account_probe: unknown use\n");
    return 2;
}
