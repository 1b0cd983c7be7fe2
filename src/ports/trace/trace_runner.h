#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace qph::trace {

struct Options {
    std::optional<std::int64_t> failNth; // --fail-nth K
    bool countCalls = false;             // --count-calls
};

// Runs one scenario (the text of a scenario file) on the recording platform, writing the
// transcript to `out`. Returns the exit status of qph-trace: 0 when the scenario ran to its end,
// 2 after writing "qph-trace: LINE: REASON" to `err` for a scenario that cannot be parsed (before
// anything runs). Runs on the calling thread, whose module-wide state it uses.
int runScenario(const std::string &scenario, std::ostream &out, std::ostream &err, const Options &options = {});

} // namespace qph::trace
