// Placeholder until its behaviour is built; the file keeps its name.
#include "services/shared_objects.h"
#include "platform/module_state.h"

namespace qph {
VariableAccess &sharedVariableAccess(Site &site)
{
    auto &m = ModuleState::current();
    if (!m.variableAccess) m.variableAccess = site.createVariableAccess();
    return *m.variableAccess;
}
PathResolver &sharedPathResolver(Site &site)
{
    auto &m = ModuleState::current();
    if (!m.pathResolver) m.pathResolver = site.createPathResolver();
    return *m.pathResolver;
}
} // namespace qph
