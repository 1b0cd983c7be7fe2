/*
 * Gives callers a reference that stays valid until their thread ends.
 */
#include "platform/module_state.h"

namespace qph {

ModuleState &ModuleState::current()
{
    thread_local ModuleState state;
    return state;
}

} // namespace qph
