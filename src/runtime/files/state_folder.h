#pragma once

#include <string>

namespace qph::runtime {

// The user's state folder for this product: $XDG_STATE_HOME/QuenloParameterHandling, else
// ~/.local/state/QuenloParameterHandling (the home from $HOME, else the password database).
// A relative $XDG_STATE_HOME is ignored, as the base-directory rules ask.
std::string userStateFolder();

// Where a project that names no run folder keeps its run data: a folder of the user's state
// folder named after the project's folder, so that an installed, read-only project still runs.
std::string defaultRunFolder(const std::string &projectFolder);

} // namespace qph::runtime
