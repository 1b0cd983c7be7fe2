#pragma once

#include <QuenloParameterHandling/version.h>

#include <functional>
#include <memory>
#include <string>

class QWidget;

QUENLO_PARAMETER_HANDLING_BEGIN_NAMESPACE

class Runtime;

// One error report of the control, as a host's report observer hears of it.
struct ControlReport {
    int number;              // the run-time error's number: 53
    std::string description; // "File not found"
    std::string source;      // "QuenloParameterHandling", "VariableAccess"
    std::string procedure;   // where in the control it happened: "Timer_Timer"
    bool first;              // the first report of this host's control
};

// The Qt host of one ParameterH control: its surface as a widget, made in this process on
// `runtime`'s tags, texts and pictures. Everything runs on the GUI thread; the runtime
// outlives the host.
//
//     QuenloParameterHandling::ControlHost host(runtime, page);
//     host.setMachine(1);
//     host.start();
class ControlHost {
public:
    using ReportObserver = std::function<void(const ControlReport &)>;

    // Reports go to the runtime's report log, and to `reports` too when it is given.
    explicit ControlHost(Runtime &runtime, QWidget *parent = nullptr, ReportObserver reports = {});
    // Terminates the control, then removes its widgets.
    ~ControlHost();
    ControlHost(const ControlHost &) = delete;
    ControlHost &operator=(const ControlHost &) = delete;

    // The control's surface, to be placed on a page.
    QWidget *widget() const;

    // The machine whose handshake the control follows (1 for the first of the project's).
    void setMachine(int machine);
    // Starts and stops following it.
    void start();
    void stop();
    // Places the control's frame, in pixels of its surface.
    void setFrame(int left, int top, int width, int height);

    // The name the control goes by: the name its texts and pictures are found under.
    std::string libraryName() const;

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

QUENLO_PARAMETER_HANDLING_END_NAMESPACE
