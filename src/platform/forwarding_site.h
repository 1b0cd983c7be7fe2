#pragma once

#include "platform/site.h"

namespace qph {

// A site that passes every call to another; derive and override the part to change (count an
// element's writes, give other files). The other site must outlive it.
class ForwardingSite : public Site {
public:
    explicit ForwardingSite(Site &inner) : inner_(inner) {}

    ObjectRef createElement(const ElementDesign &design) override { return inner_.createElement(design); }
    Surface &surface() override { return inner_.surface(); }
    void messageBox(const std::string &text, const std::string &title) override { inner_.messageBox(text, title); }
    void pumpEvents() override { inner_.pumpEvents(); }
    FileAccess &files() override { return inner_.files(); }
    ObjectRef loadPicture(const std::string &path) override { return inner_.loadPicture(path); }
    ScreenMetrics screen() override { return inner_.screen(); }
    std::string moduleFileName() override { return inner_.moduleFileName(); }
    HostContext &hostContext() override { return inner_.hostContext(); }
    std::shared_ptr<VariableAccess> createVariableAccess() override { return inner_.createVariableAccess(); }
    std::shared_ptr<PathResolver> createPathResolver() override { return inner_.createPathResolver(); }
    ObjectRef createErrorReporter() override { return inner_.createErrorReporter(); }
    void fallbackReport(const std::string &line) override { inner_.fallbackReport(line); }

protected:
    Site &inner() { return inner_; }

private:
    Site &inner_;
};

} // namespace qph
