#pragma once

// A systemd-journald of a test's own, without systemd as PID 1: started in a mount namespace of
// its own whose /run/systemd/journal, /run/log and journald.conf are folders and a file of the
// test's, so its socket is `socket()` and its journal files lie below `journalFolder()`. Needs root
// (a mount namespace) and the program; `reason()` says why it cannot run where it cannot.
#include "test_support.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class PrivateJournald {
public:
    static constexpr const char *kProgram = "/lib/systemd/systemd-journald";

    explicit PrivateJournald(std::filesystem::path folder) : folder_(std::move(folder))
    {
        if (::geteuid() != 0)
            reason_ = "not root: journald needs a mount namespace of its own";
        else if (::access(kProgram, X_OK) != 0)
            reason_ = std::string(kProgram) + " is not installed (package systemd)";
        else if (::access("/usr/bin/unshare", X_OK) != 0)
            reason_ = "unshare is not installed (package util-linux)";
        if (!reason_.empty())
            return;
        std::filesystem::create_directories(folder_ / "run");
        std::filesystem::create_directories(folder_ / "log");
        std::ofstream(folder_ / "journald.conf") << "[Journal]\nStorage=volatile\nRateLimitIntervalSec=0\n"
                                                    "ReadKMsg=no\nAudit=no\nForwardToSyslog=no\nForwardToWall=no\n";
        if (!start())
            reason_ = "systemd-journald did not come up in a mount namespace of its own";
    }
    ~PrivateJournald() { stop(); }
    PrivateJournald(const PrivateJournald &) = delete;
    PrivateJournald &operator=(const PrivateJournald &) = delete;

    const std::string &reason() const { return reason_; }
    std::string socket() const { return (folder_ / "run" / "socket").string(); }
    std::string journalFolder() const { return (folder_ / "log" / "journal").string(); }

    bool start()
    {
        const std::string f = folder_.string();
        const std::string script = "mount --make-rprivate / && mkdir -p /run/systemd/journal /run/log && "
                                   "mount --bind '" + f + "/run' /run/systemd/journal && mount --bind '" + f +
                                   "/log' /run/log && mount --bind '" + f +
                                   "/journald.conf' /etc/systemd/journald.conf && exec " + kProgram;
        std::filesystem::remove(socket());
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl("/usr/bin/unshare", "unshare", "-m", "sh", "-c", script.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            struct stat status {};
            if (::stat(socket().c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        stop();
        return false;
    }
    // As a journald that was stopped: its socket file stays, nobody receives.
    void stop()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // What `journalctl -o json` exports of the entries that match `match` ("QPH_PANEL=…").
    std::string exportJson(const std::string &match) const
    {
        const std::string command = "journalctl --no-pager -D '" + journalFolder() + "' -o json '" + match + "'";
        return runCommand(command).out;
    }

private:
    std::filesystem::path folder_;
    std::string reason_;
    pid_t pid_ = -1;
};
