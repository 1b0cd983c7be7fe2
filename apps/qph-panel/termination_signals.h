#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a call on the event loop's thread, so that a panel told
// to stop ends as when its window closes: its operator is signed out on record, its files closed.
// The handler only writes a byte to a pipe, which is all a signal handler may safely do. One at a
// time in a program; the signals' earlier handling comes back when it goes.
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void()> ended, QObject *parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // False when the pipe or the handlers could not be set up; the signals then end the panel
    // at once, as they did before.
    bool active() const { return notifier_ != nullptr; }

private:
    std::function<void()> ended_;
    QSocketNotifier *notifier_ = nullptr;
};
