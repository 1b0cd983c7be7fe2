#pragma once

namespace qph::audit {

// The subcommands beside `verify FILE...`; each takes the words after its own name and returns
// the exit status.
int runList(int argc, char **argv);
int runVerifyPlantStore(int argc, char **argv);

// Exit status of every subcommand.
constexpr int kFits = 0;
constexpr int kBroken = 1;
constexpr int kUsage = 2;

} // namespace qph::audit
