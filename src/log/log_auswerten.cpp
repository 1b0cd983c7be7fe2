// Placeholder until its behaviour is built; the file keeps its name.
#include "control/parameter_h.h"

namespace qph {
void ParameterH::LogAuswerten(Int16) {}
} // namespace qph
