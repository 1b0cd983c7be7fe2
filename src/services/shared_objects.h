#pragma once

#include "platform/site.h"

namespace qph {

// The VariableAccess and PathResolver of the site's host, created through the site on first use. A failed
// creation throws (429) and is tried again on the next use.
VariableAccess &sharedVariableAccess(Site &site);
PathResolver &sharedPathResolver(Site &site);

} // namespace qph
