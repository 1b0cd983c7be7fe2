#pragma once

#include "platform/module_state.h"
#include "platform/site.h"

#include <QImage>
#include <QPointer>

#include <memory>
#include <string>

class QWidget;

namespace qph {
class ParameterH;
}

namespace qph::qt {
class ControlSurface;
class KitElements;
} // namespace qph::qt

namespace qph::designer {

class SampleMachine;

// The control as a page designer sees it: the real control on the Qt port's kit, started once at
// one design width on a sample machine (its texts, both answer keys and five log rows) and
// stopped again, so that every part shows where the operator will see it. It takes no event:
// nothing polls, no key answers, nothing is written. Its surface is a window of its own that
// never shows; the designer shows its drawing.
//
// The control's module-wide state is its own, swapped in only while the site calls the control,
// so a designer's control neither reads nor changes the metrics of live controls in the process;
// and the site is a host of its own, whose outside objects are the sample machine's.
class DesignSite final : public Site {
public:
    explicit DesignSite(int designWidth);
    ~DesignSite() override;
    DesignSite(const DesignSite &) = delete;
    DesignSite &operator=(const DesignSite &) = delete;

    // The control as it draws itself, at the size it gave itself for the design width.
    QImage drawing() const;
    // A part by its name in the design layout ("LogText(1)", "Antwort1"), or nullptr.
    QWidget *elementWidget(const std::string &displayName) const;

    // Site
    ObjectRef createElement(const ElementDesign &design) override;
    Surface &surface() override;
    void messageBox(const std::string &text, const std::string &title) override;
    void pumpEvents() override;
    FileAccess &files() override;
    ObjectRef loadPicture(const std::string &path) override;
    ScreenMetrics screen() override;
    std::string moduleFileName() override;
    HostContext &hostContext() override { return hostContext_; }
    std::shared_ptr<VariableAccess> createVariableAccess() override;
    std::shared_ptr<PathResolver> createPathResolver() override;
    ObjectRef createErrorReporter() override;
    void fallbackReport(const std::string &line) override;

private:
    std::unique_ptr<SampleMachine> sample_;
    QPointer<qt::ControlSurface> surface_;
    std::unique_ptr<qt::KitElements> elements_;
    ModuleState moduleState_;
    HostContext hostContext_; // the sample machine's objects, the live hosts' never
    std::shared_ptr<ParameterH> control_;
};

} // namespace qph::designer
