// Placeholder until its behaviour is built; the file keeps its name.
#include "control/parameter_h.h"

namespace qph {
void ParameterH::ZeigeLogDaten() {}
void ParameterH::LogScrollBar_NeuePos(Int16 &) {}
void ParameterH::VWSLanguage_LanguageChange(Int32) {}
} // namespace qph
