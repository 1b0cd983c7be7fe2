#pragma once

#include <QuenloParameterHandling/form_control.h>

namespace qph::designer {

// The design widget is the facade's form control, the class that uic-compiled forms name.
using ParameterHWidget = QuenloParameterHandling::FormControl;

} // namespace qph::designer
