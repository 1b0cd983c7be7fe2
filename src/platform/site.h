#pragma once

#include "automation/automation_object.h"
#include "platform/element_design.h"
#include "platform/file_access.h"
#include "platform/host_context.h"
#include "platform/outside_objects.h"
#include "platform/surface.h"

#include <memory>
#include <string>

namespace qph {

// The screen's twips per pixel.
struct ScreenMetrics {
    float twipsPerPixelX = 15;
    float twipsPerPixelY = 15;
};

// Everything one control needs from its host: the HMI kit, its surface, the platform's services
// and the outside objects. A port implements it; the control sees nothing else. Calls that can
// fail throw AutomationError. qph::qt::QtSite is the Qt port's; a host that creates the control
// through the registered library (server/loader.h) passes a site of its own.
class Site {
public:
    virtual ~Site() = default;

    // The HMI kit: creates one child element with its design geometry, visibility and font.
    virtual ObjectRef createElement(const ElementDesign &design) = 0;
    virtual Surface &surface() = 0;

    // Services of the platform.
    virtual void messageBox(const std::string &text, const std::string &title) = 0; // modal, OK only
    virtual void pumpEvents() = 0;          // one pass of the thread's pending events
    virtual FileAccess &files() = 0;
    virtual ObjectRef loadPicture(const std::string &path) = 0; // a Picture; 481 when it cannot be loaded
    virtual ScreenMetrics screen() = 0;
    virtual std::string moduleFileName() = 0; // of the library that holds the control

    // The outside objects of the host this site stands for: the same context for every site of
    // one host, another for another host. Each is made by create...() on first use.
    virtual HostContext &hostContext() = 0;
    virtual std::shared_ptr<VariableAccess> createVariableAccess() = 0;
    virtual std::shared_ptr<PathResolver> createPathResolver() = 0;
    virtual ObjectRef createErrorReporter() = 0;

    // Where a report goes that cannot reach the error reporter (standard error by default).
    virtual void fallbackReport(const std::string &line) = 0;
};

} // namespace qph
