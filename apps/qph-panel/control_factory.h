#pragma once

#include "control/parameter_h.h"

#include <memory>
#include <string_view>

// A page names its controls by ProgID; the panel creates them the way an HMI runtime does.
std::shared_ptr<qph::ParameterH> createControlByProgId(qph::Site &site, std::string_view progId);
