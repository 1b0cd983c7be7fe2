// Placeholder until its behaviour is built; the file keeps its name.
#include "ports/trace/trace_runner.h"

#include <ostream>

namespace qph::trace {
int runScenario(const std::string &, std::ostream &, std::ostream &err, const Options &)
{
    err << "qph-trace: 1: not built yet\n";
    return 2;
}
} // namespace qph::trace
