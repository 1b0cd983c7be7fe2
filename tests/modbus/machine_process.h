#pragma once

// qph-machine as a child process of a test: started on a free loopback port, killed, restarted on
// the same port; its log lines of every run are kept, so answers can be counted across restarts.
// Another server that takes "--port N" and prints "listening HOST:PORT" first serves as well.
#include <string>
#include <vector>

namespace qph::modbus::test {

class MachineProcess {
public:
    explicit MachineProcess(std::vector<std::string> arguments);
    MachineProcess(std::string program, std::vector<std::string> arguments);
    ~MachineProcess();
    MachineProcess(const MachineProcess &) = delete;
    MachineProcess &operator=(const MachineProcess &) = delete;

    // Starts the machine (on a free port the first time, on the same port afterwards) and waits
    // until it listens; fails the test when it does not within five seconds.
    void start();
    void kill();   // SIGKILL, as a crash or a pulled plug
    void stop();   // SIGTERM: the machine ends and writes its totals
    void pause();  // SIGSTOP: the connection stays, nothing answers
    void resume(); // SIGCONT
    bool running() const { return pid_ > 0; }
    int port() const { return port_; }

    // Every log line of every run so far, in order.
    std::vector<std::string> log() const;
    // How many log lines contain `text`.
    int count(const std::string &text) const;

private:
    void signal(int number, bool reap);
    std::string program_;
    std::vector<std::string> arguments_;
    std::string directory_;
    std::vector<std::string> logs_; // one file per run
    int pid_ = -1;
    int port_ = 0;
};

// A loopback port that nothing listens on (bound once to find it, then closed).
int unusedPort();

} // namespace qph::modbus::test
