/*
 * Runs a server program as a child whose standard output goes to one log file per run, and learns
 * its port from the first line of that file. start() sets the pid that running() and signal() go
 * by; kill() and stop() reap the child and clear it, which start() requires before another run.
 * count() works on the lines that log() rereads from the files of all runs.
 */
#include "machine_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern char **environ;

namespace qph::modbus::test {

MachineProcess::MachineProcess(std::vector<std::string> arguments)
    : MachineProcess(QPH_MACHINE_PATH, std::move(arguments))
{
}

MachineProcess::MachineProcess(std::string program, std::vector<std::string> arguments)
    : program_(std::move(program)), arguments_(std::move(arguments))
{
    // mkdtemp writes the chosen name into this array, so it must be writable. When it fails, /tmp
    // itself is used, and the destructor must then leave the directory in place.
    char pattern[] = "/tmp/qph-machine-test.XXXXXX";
    directory_ = mkdtemp(pattern) ? pattern : "/tmp";
}

MachineProcess::~MachineProcess()
{
    if (running())
        kill();
    std::error_code ignored;
    if (directory_ != "/tmp")
        std::filesystem::remove_all(directory_, ignored);
}

void MachineProcess::start()
{
    ASSERT_FALSE(running());
    // The index is taken before the push, so the first run writes run0.log and a restart run1.log,
    // keeping the earlier lines.
    const std::string path = directory_ + "/run" + std::to_string(logs_.size()) + ".log";
    logs_.push_back(path);
    std::vector<std::string> args = {program_, "--port", std::to_string(port_)};
    args.insert(args.end(), arguments_.begin(), arguments_.end());
    // These pointers refer into args, which must stay unchanged until posix_spawn returns.
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(rc, 0) << "cannot start " << argv[0];
    pid_ = pid;

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream in(path);
        std::string first;
        if (std::getline(in, first) && first.rfind("listening ", 0) == 0) {
            auto colon = first.find(':');
            port_ = std::atoi(first.c_str() + colon + 1);
            return;
        }
        int status = 0;
        // WNOHANG gives 0 while the child runs. A match means it has ended and is already reaped,
        // so the pid must be dropped.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            FAIL() << program_ << " ended before it listened";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FAIL() << program_ << " does not listen";
}

void MachineProcess::signal(int number, bool reap)
{
    if (!running())
        return;
    ::kill(pid_, number);
    // Waiting here means that the child has exited when stop() returns, so its last output can be
    // counted. Resume a paused child before stop(): SIGTERM stays pending while it is stopped.
    if (reap) {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

void MachineProcess::kill() { signal(SIGKILL, true); }
void MachineProcess::stop() { signal(SIGTERM, true); }
void MachineProcess::pause() { signal(SIGSTOP, false); }
void MachineProcess::resume() { signal(SIGCONT, false); }

std::vector<std::string> MachineProcess::log() const
{
    std::vector<std::string> lines;
    for (const std::string &path : logs_) {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    return lines;
}

int MachineProcess::count(const std::string &text) const
{
    int n = 0;
    // Adds one per matching line, even if the text occurs twice in it.
    for (const std::string &line : log())
        n += line.find(text) != std::string::npos;
    return n;
}

int unusedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the kernel picks a free one and getsockname reads it back.
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

} // namespace qph::modbus::test
