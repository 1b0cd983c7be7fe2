#pragma once

#include "automation/runtime_error.h"
#include "fake_hmi_services.h"
#include "platform/module_state.h"
#include "ports/qt/qt_site.h"

#include <gtest/gtest.h>

#include <memory>

namespace qph::qt::test {

// The error a call fails with; number 0 when it does not fail.
template <typename Call>
ErrorInfo failureOf(Call &&call)
{
    try {
        call();
    } catch (const AutomationError &e) {
        return e.info();
    }
    return {};
}

// A control on its Qt site, on services of its own (so with its own variables, resolver and
// reporter) and with fresh module-wide state, so that no test sees another's display metrics
// or report count.
class QtSiteTest : public ::testing::Test {
protected:
    QtSiteTest() { ModuleState::current() = ModuleState{}; }
    ~QtSiteTest() override
    {
        site.reset();
        ModuleState::current() = ModuleState{};
    }

    AutomationObject &element(const std::string &name)
    {
        AutomationObject *found = site->element(name);
        if (!found)
            throw std::runtime_error("no element " + name);
        return *found;
    }
    template <typename W>
    W *widget(const std::string &name)
    {
        return qobject_cast<W *>(site->elementWidget(name));
    }
    float tppX() { return site->screen().twipsPerPixelX; }
    float tppY() { return site->screen().twipsPerPixelY; }

    FakeHmiServices services;
    std::unique_ptr<QtSite> site = std::make_unique<QtSite>(services);
};

} // namespace qph::qt::test
