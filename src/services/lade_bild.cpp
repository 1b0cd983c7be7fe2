// Placeholder until its behaviour is built; the file keeps its name.
#include "services/lade_bild.h"

namespace qph {
ObjectRef LadeBild(Site &, const std::string &) { return {}; }
} // namespace qph
