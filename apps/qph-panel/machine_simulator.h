#pragma once

#include "safe_open/beneath.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace qph::runtime {
class HmiRuntime;
}
namespace qph::simulation {
struct MachineEvent;
}
class EventLog;

// The machines of the demonstration line: each runs the shared machine model
// (simulation::MachineModel) on its handshake variables in the panel's tag store. Every event
// is a transcript line; the plant's events also go to its error log.
class MachineSimulator : public QObject {
public:
    // `speed` makes the machines' clock run that many times faster than the wall clock.
    MachineSimulator(qph::runtime::HmiRuntime &runtime, EventLog &events, double speed, QObject *parent = nullptr);
    ~MachineSimulator() override;
    void start();

private:
    struct Machine;

    void tick();
    void report(const Machine &m, const qph::simulation::MachineEvent &event);
    void appendLog(const Machine &m, const std::string &reference, const std::string &detail);
    std::string readLog() const;
    bool writeLog(const std::string &bytes) const;

    qph::runtime::HmiRuntime &runtime_;
    EventLog &events_;
    double speed_;
    std::vector<std::unique_ptr<Machine>> machines_;
    // The plant's log: the folder that holds it, made and held beneath its drive's folder, and
    // its name there; every write is beneath that folder and follows no link.
    qph::safe_open::Folder logFolder_;
    std::string logName_;
    QTimer timer_;
    QElapsedTimer clock_;
};
