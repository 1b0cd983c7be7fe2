#pragma once

// The trail service started for a test on a socket and a state folder of its own, as its
// package's unit would start it, and stopped with SIGTERM at the end.
#include "runtime/audit/trail_line.h"
#include "runtime_temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

class ServiceProcess {
public:
    // `prefix`: a program and its arguments the service runs under (setpriv …), none by default.
    ServiceProcess(std::string socket, std::string state, std::vector<std::string> prefix = {})
        : socket_(std::move(socket)), state_(std::move(state)), prefix_(std::move(prefix))
    {
    }
    ~ServiceProcess() { stop(); }
    void setPrefix(std::vector<std::string> prefix) { prefix_ = std::move(prefix); }
    // Options given after the socket, state folder and system log.
    void setOptions(std::vector<std::string> options) { options_ = std::move(options); }

    // Starts it and waits for its socket; false when it did not come up.
    bool start()
    {
        std::filesystem::remove(log());
        std::vector<std::string> args = prefix_;
        // The copy for the system log goes to a socket of the test's own, not the machine's log.
        args.insert(args.end(), {program(), "--socket", socket_, "--state", state_, "--system-log", systemLog()});
        args.insert(args.end(), options_.begin(), options_.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(log().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            ::dup2(out, 2);
            std::vector<char *> argv;
            for (auto &arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        for (int i = 0; i < 500; ++i) {
            if (std::filesystem::exists(socket_))
                return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // SIGTERM, then its exit status; -1 when it was not running.
    int stop()
    {
        if (pid_ <= 0)
            return -1;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        std::filesystem::remove(socket_);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // What the service said on standard error.
    std::string said() const
    {
        std::ifstream in(log());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    const std::string &program() const { return program_; }
    // Another copy of the service to run, such as one other accounts can reach.
    void setProgram(std::string program) { program_ = std::move(program); }
    std::string log() const { return socket_ + ".log"; }
    std::string systemLog() const { return socket_ + ".syslog"; }

private:
    std::string socket_, state_;
    std::vector<std::string> prefix_;
    std::string program_ = QPH_TRAIL_SERVICE;
    std::vector<std::string> options_;
    pid_t pid_ = -1;
};

// A service on a temporary socket and state folder, and the lines of its trails.
struct Service {
    explicit Service(std::vector<std::string> prefix = {})
        : process(dir.str() + "/trail.sock", dir.str() + "/state", std::move(prefix))
    {
    }
    std::string socket() const { return dir.str() + "/trail.sock"; }
    std::filesystem::path state() const { return dir.path() / "state"; }
    // The trail files in the state folder.
    std::vector<std::filesystem::path> trails() const
    {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto &panel : std::filesystem::directory_iterator(state() / "panels", error))
            found.push_back(panel.path() / "audit.log");
        return found;
    }
    // The trail of `panel`; with "", the only one there is.
    std::filesystem::path trail(const std::string &panel = {}) const
    {
        for (const auto &found : trails()) {
            std::ifstream in(found.parent_path() / "owner");
            const std::string owner((std::istreambuf_iterator<char>(in)), {});
            if (panel.empty() || owner.find("\npanel \"" + panel + "\"\n") != std::string::npos)
                return found;
        }
        return {};
    }
    std::vector<std::string> lines(const std::string &panel = {}) const
    {
        std::vector<std::string> found;
        std::ifstream in(trail(panel));
        for (std::string line; std::getline(in, line);)
            found.push_back(line);
        return found;
    }
    qph::runtime::TrailLine line(std::size_t index, const std::string &panel = {}) const
    {
        const auto all = lines(panel);
        std::string problem;
        const auto parsed = index < all.size() ? qph::runtime::parseTrailLine(all[index], &problem) : std::nullopt;
        if (!parsed)
            ADD_FAILURE() << "line " << index << " of " << all.size() << ": " << problem;
        return parsed.value_or(qph::runtime::TrailLine{});
    }
    qph::runtime::TrailLine lastLine(const std::string &panel = {}) const
    {
        return line(lines(panel).size() - 1, panel);
    }
    TempDir dir;
    ServiceProcess process;
};
