// qph-trail-service: the only writer of the panels' audit trails, and where their operators'
// passwords are checked, under an account of its own that the panels' accounts cannot become.
#include "access/pam_sign_in.h"
#include "trail_service/server/listener.h"
#include "trail_service/server/panel_trails.h"
#include "trail_service/server/service_log.h"
#include "trail_service/server/store_settings.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>

using namespace qph::trail_service;

namespace {

constexpr const char *kUsage =
    "Usage: qph-trail-service [--socket PATH] [--state DIR] [--system-log SOCKET] [--plant-store-config FILE]\n"
    "Keeps the panels' audit trails in DIR (default /var/lib/qph-trail; $STATE_DIRECTORY under\n"
    "systemd) and checks their operators' passwords through PAM (service qph-panel). It listens on\n"
    "the socket systemd passes it, or on PATH, mode 0660. Every line is copied to journald, or as\n"
    "syslog datagrams to SOCKET. The trails of the panels FILE names (default\n"
    "/etc/qph-trail/plant-store.conf, when there is one) go to the plant store, one line per\n"
    "panel: its name in double quotes, then the libpq connection string with its own role; the\n"
    "password only in the account's ~/.pgpass or service file, never in FILE.\n";

} // namespace

int main(int argc, char **argv)
{
    // Blocked before any thread exists (a trail's journal copy starts one when the trails are
    // checked at start), so that SIGTERM and SIGINT only ever reach the listener's signalfd.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::string socketPath, systemLog, storeConfig, state = "/var/lib/qph-trail";
    if (const char *given = std::getenv("STATE_DIRECTORY"); given && *given && !std::strchr(given, ':'))
        state = given;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--version") {
            std::printf("qph-trail-service %s\n", QPH_VERSION);
            return 0;
        }
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if ((option == "--socket" || option == "--state" || option == "--system-log" ||
             option == "--plant-store-config") &&
            i + 1 < argc) {
            (option == "--socket"       ? socketPath
             : option == "--state"      ? state
             : option == "--system-log" ? systemLog
                                        : storeConfig) = argv[++i];
            continue;
        }
        std::fprintf(stderr, "qph-trail-service: %s: unknown or incomplete option\n%s", option.c_str(), kUsage);
        return 2;
    }
    // Trails are read by the readers' group, never written by anyone but this account.
    ::umask(0027);
    try {
        // Read before the socket is taken, so that settings it refuses stop the service at once.
        struct stat installed {};
        if (storeConfig.empty() && ::stat(kInstalledStoreSettings, &installed) == 0)
            storeConfig = kInstalledStoreSettings;
        std::optional<StoreSettings> store;
        if (!storeConfig.empty())
            store = StoreSettings::read(storeConfig);
        int fd = Listener::fromSystemd();
        if (fd < 0) {
            if (socketPath.empty()) {
                std::fprintf(stderr, "qph-trail-service: no socket from systemd, and no --socket PATH\n%s", kUsage);
                return 2;
            }
            fd = Listener::listenAt(socketPath);
        }
        auto trails = std::make_shared<PanelTrails>(state, systemLog);
        if (store)
            trails->forwardTo(std::move(*store));
        trails->checkAll();
        Listener(fd, trails, qph::access::PamSignIn::kService).run();
        return 0;
    } catch (const std::exception &e) {
        serviceLog(LogLevel::Error, e.what());
        return 1;
    }
}
