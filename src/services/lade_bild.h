#pragma once

#include "platform/site.h"

#include <string>

namespace qph {

// LadeBild of MGlobal: loads one picture by its relative name; on failure it shows the modal
// message "Picture '<path>' can not be loaded !" and returns Nothing. Never throws.
ObjectRef LadeBild(Site &site, const std::string &DateiName);

} // namespace qph
