#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qph::audit {

// The lines of a trail file, without their line feeds; nullopt when it cannot be read.
std::optional<std::vector<std::string>> readTrailFile(const std::string &path);

} // namespace qph::audit
