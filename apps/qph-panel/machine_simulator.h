#pragma once

#include "automation/types.h"
#include "control/protocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <string>
#include <vector>

namespace qph::runtime {
class HmiRuntime;
}
class EventLog;

// The machines of the demonstration line. Each runs parameter transfers through its handshake
// variables: it loads and transfers a parameter set, asks the operator to confirm it (OK) or,
// now and then, fails and asks for a repeat (Repeat), waits for the answer bit in bits_zs and
// clears request and answer together; between transfers it asks for service now and then. Its
// error-log lines go to the plant's log file.
class MachineSimulator : public QObject {
public:
    // `speed` makes the machines' clock run that many times faster than the wall clock.
    MachineSimulator(qph::runtime::HmiRuntime &runtime, EventLog &events, double speed, QObject *parent = nullptr);
    void start();

    // Request and answer bits (bit 0 is the least significant).
    static constexpr qph::Int16 kYellow = qph::protocol::BitGelb, kRed = qph::protocol::BitRot,
                                kOkRequest = qph::protocol::BitOK, kService = qph::protocol::BitService,
                                kRepeatRequest = qph::protocol::BitRepeat;

private:
    enum class Phase { Idle, Service, Loading, Transferring, WaitingForOk, Faulted, Accepted };
    struct Machine {
        std::string designation;
        int number = 0;
        Phase phase = Phase::Idle;
        double phaseEnd = 0; // machine seconds
        int cycle = 0;
        bool repeated = false;
        qph::Int16 order = 0;
    };

    void tick();
    void step(Machine &m, double now);
    void enter(Machine &m, Phase phase, double now, double seconds);
    qph::Int16 read(const Machine &m, const char *member) const;
    void write(const Machine &m, const char *member, qph::Int16 value);
    void setRequest(Machine &m, qph::Int16 bitsVs, const QString &event);
    void appendLog(const Machine &m, const std::string &reference, const std::string &detail);

    qph::runtime::HmiRuntime &runtime_;
    EventLog &events_;
    double speed_;
    std::vector<Machine> machines_;
    std::string logPath_;
    QTimer timer_;
    QElapsedTimer clock_;
};
