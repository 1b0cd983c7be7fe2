#include "services/shared_objects.h"

#include "automation/runtime_error.h"

namespace qph {

namespace {

// Created on first use and kept; a creation that fails (or yields nothing) keeps the slot empty,
// so the next use tries again.
template <class Object, class Create>
Object &shared(std::shared_ptr<Object> &slot, Create create)
{
    if (!slot) {
        std::shared_ptr<Object> created = create();
        if (!created)
            raise(err::CantCreateObject);
        slot = std::move(created);
    }
    return *slot;
}

} // namespace

VariableAccess &sharedVariableAccess(Site &site)
{
    return shared(site.hostContext().variableAccess, [&] { return site.createVariableAccess(); });
}

PathResolver &sharedPathResolver(Site &site)
{
    return shared(site.hostContext().pathResolver, [&] { return site.createPathResolver(); });
}

} // namespace qph
