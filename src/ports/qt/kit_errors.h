#pragma once

#include "automation/runtime_error.h"

#include <string>

namespace qph::qt {

// 380, what the kit's elements and fonts answer to a value they cannot take (a negative size, an
// alignment they do not have).
[[noreturn]] inline void raiseInvalidPropertyValue()
{
    raise(380, "Invalid property value", std::string(kLibrarySource));
}

} // namespace qph::qt
