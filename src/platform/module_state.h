#pragma once

#include "automation/types.h"

#include <string>

namespace qph {

// The module-wide values of the library: they exist once per user-interface thread and are
// shared by every control on it, whatever its host. The outside objects are the host's
// (platform/host_context.h).
struct ModuleState {
    // Display metrics (HoleAufloesung).
    Int16 Aufloesung = 0;
    std::string AufloesungText;
    float FaktorX = 0;
    float FaktorY = 0;
    float TwipsProPixelX = 0;
    float TwipsProPixelY = 0;
    Bool16 Arabisch = False;

    // Error reporting.
    Int16 MeldungAnzahl = 0;
    std::string WertU;
    Bool16 WertB = False;
    Int32 WertF = 0;

    // The state of the calling thread, created on first use.
    static ModuleState &current();
};

} // namespace qph
