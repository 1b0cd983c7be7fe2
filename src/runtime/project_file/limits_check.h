#pragma once

#include <toml++/toml.h>

#include <string>

namespace qph::runtime {

// Refuses a parsed project file any of whose strings is longer, or any of whose lists or tables
// holds more entries or nests deeper, than project_limits.h allows: a ProjectFileError
// "<file>:<line>: <setting>: <found>, over the limit of <most>". Every string and every key is
// measured, including those of settings the reader will refuse as unknown, so that no error quotes
// more than a limit's worth of a value.
void checkLimits(const toml::table &document, const std::string &file);

} // namespace qph::runtime
