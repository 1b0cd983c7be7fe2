#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the event loop on SIGTERM or SIGINT, as --seconds does, so the panel shuts down in order
// (the channels stopped, the trail closed) instead of dying mid-write. The handler only writes a
// byte to a pipe; the quit itself happens on the user-interface thread.
class EndOnSignal : public QObject {
public:
    EndOnSignal();
    ~EndOnSignal() override;

private:
    QSocketNotifier *notifier_ = nullptr;
};
