#pragma once

#include "automation/automation_object.h"
#include "platform/outside_objects.h"

#include <memory>

namespace qph {

// The outside objects of one host. Every control whose site stands for the host shares them;
// each is created through a site on first use, and the host's end releases them. A host keeps
// one for as long as its controls live and gives it to each of its sites (Site::hostContext).
struct HostContext {
    HostContext() = default;
    HostContext(const HostContext &) = delete;
    HostContext &operator=(const HostContext &) = delete;

    std::shared_ptr<VariableAccess> variableAccess;
    std::shared_ptr<PathResolver> pathResolver;
    ObjectRef Melder; // the error reporter
};

} // namespace qph
