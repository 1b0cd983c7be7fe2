#pragma once

#include "platform/site.h"
#include "ports/trace/trace_elements.h"
#include "ports/trace/trace_files.h"
#include "ports/trace/trace_platform.h"
#include "ports/trace/trace_surface.h"

#include <map>
#include <memory>
#include <string>

namespace qph::trace {

// The recording platform as one control sees it: its own elements and surface, and the
// platform state it shares with every control of the run.
class TraceSite final : public Site {
public:
    explicit TraceSite(Platform &platform) : platform_(platform), surface_(platform), files_(platform) {}

    ObjectRef createElement(const ElementDesign &design) override;
    Surface &surface() override { return surface_; }
    void messageBox(const std::string &text, const std::string &title) override;
    void pumpEvents() override { platform_.pumpEvents(); }
    FileAccess &files() override { return files_; }
    ObjectRef loadPicture(const std::string &path) override;
    ScreenMetrics screen() override { return platform_.screen; }
    std::string moduleFileName() override;
    HostContext &hostContext() override { return platform_.hostContext; }
    std::shared_ptr<VariableAccess> createVariableAccess() override;
    std::shared_ptr<PathResolver> createPathResolver() override;
    ObjectRef createErrorReporter() override;
    void fallbackReport(const std::string &line) override;

    // The element the control created under this name ("LogText(1)"), or null.
    TraceElement *element(const std::string &name) const;
    TraceSurface &traceSurface() { return surface_; }

private:
    Platform &platform_;
    TraceSurface surface_;
    TraceFileAccess files_;
    std::map<std::string, std::shared_ptr<TraceElement>> elements_;
};

} // namespace qph::trace
