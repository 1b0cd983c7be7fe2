// The scenario language of qph-trace, parsed and run: a scenario that parses runs to its end
// with exit status 0 and no error reaching the host, once as written and once with one of its
// failable calls failing; one that does not parse exits with 2 and its line, having run nothing.
// Each run has a fresh thread, so module-wide state never carries over from one input to the next.
#include "fuzz_check.h"
#include "ports/trace/trace_runner.h"
#include "ports/trace/trace_scenario.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <variant>

using namespace qph;

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

Result run(const std::string &scenario, const trace::Options &options)
{
    Result r;
    std::thread([&] {
        std::ostringstream out, err;
        r.status = trace::runScenario(scenario, out, err, options);
        r.out = out.str();
        r.err = err.str();
    }).join();
    return r;
}

// A line of the trace tool saying that an error reached the host.
bool hostCaught(const std::string &out)
{
    return out.rfind("# the host caught", 0) == 0 || out.find("\n# the host caught") != std::string::npos;
}

bool endsWith(const std::string &s, const std::string &suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string scenario(reinterpret_cast<const char *>(data), size);
    const auto parsed = trace::parseScenario(scenario);

    trace::Options plain;
    const Result r = run(scenario, plain);
    if (const auto *error = std::get_if<trace::ParseError>(&parsed)) {
        FUZZ_CHECK(r.status == 2);
        FUZZ_CHECK(r.out.empty());
        FUZZ_CHECK(r.err.rfind("qph-trace: " + std::to_string(error->line) + ": ", 0) == 0);
        return 0;
    }
    FUZZ_CHECK(r.status == 0);
    FUZZ_CHECK(endsWith(r.out, "# end of scenario\n"));
    FUZZ_CHECK(!hostCaught(r.out));

    trace::Options failing;
    failing.failNth = 1 + static_cast<std::int64_t>(size % 64);
    const Result f = run(scenario, failing);
    FUZZ_CHECK(f.status == 0);
    FUZZ_CHECK(endsWith(f.out, "# end of scenario\n"));
    FUZZ_CHECK(!hostCaught(f.out));
    return 0;
}
