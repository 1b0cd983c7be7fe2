// The fault sweep: runs a scenario once to count its failable platform calls, then once for
// every K from 1 to that count with the K-th call failing, each run on a fresh thread so it
// starts with fresh module-wide state. Every run must end its scenario with exit status 0,
// never let an error reach the host, still perform every host action of the scenario, end with
// the timer as the unfailed run left it (unless the failure hit that very timer set), and write
// to the machine only from a key press, once per press.
//
//   qph_fault_sweep SCENARIO.qph
#include "ports/trace/trace_runner.h"
#include "support/fresh_thread.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Run {
    int status = -1;
    std::vector<std::string> lines;
    std::string err;
};

Run run(const std::string &scenario, const qph::trace::Options &options)
{
    Run r;
    qph::test::onFreshThread([&] {
        std::ostringstream out, err;
        r.status = qph::trace::runScenario(scenario, out, err, options);
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);)
            r.lines.push_back(line);
        r.err = err.str();
    });
    return r;
}

bool startsWith(const std::string &s, const std::string &prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool endsWith(const std::string &s, const std::string &suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> hostActions(const Run &r)
{
    std::vector<std::string> actions;
    for (const std::string &line : r.lines)
        if (startsWith(line, "> "))
            actions.push_back(line);
    return actions;
}

std::string lastTimerLine(const Run &r)
{
    std::string last;
    for (const std::string &line : r.lines)
        if (startsWith(line, "timer on") || startsWith(line, "timer off"))
            last = line;
    return last;
}

// What is wrong with the run that failed call K, or "" when nothing is.
std::string problem(const Run &r, const Run &baseline)
{
    if (r.status != 0)
        return "exit status " + std::to_string(r.status) + ": " + r.err;
    if (r.lines.empty() || r.lines.back() != "# end of scenario")
        return "the scenario did not end";
    bool failed = false;
    std::string action;
    int writes = 0;
    for (const std::string &line : r.lines) {
        if (startsWith(line, "# the host caught"))
            return "an error reached the host: " + line;
        if (endsWith(line, "-> fails 5"))
            failed = true;
        if (startsWith(line, "> ")) {
            action = line;
            writes = 0;
        }
        if (startsWith(line, "write ")) {
            if (!startsWith(action, "> press ") || ++writes > 1)
                return "a write the operator did not ask for, in \"" + action + "\": " + line;
        }
    }
    if (!failed)
        return "no call failed";
    if (hostActions(r) != hostActions(baseline))
        return "the host actions differ from the unfailed run";
    const std::string timer = lastTimerLine(r), want = lastTimerLine(baseline);
    if (timer != want && timer != want + " -> fails 5")
        return "the timer ends with \"" + timer + "\", the unfailed run with \"" + want + "\"";
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: qph_fault_sweep SCENARIO.qph\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (!file) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 2;
    }
    const std::string scenario = text.str();

    qph::trace::Options counting;
    counting.countCalls = true;
    Run baseline = run(scenario, counting);
    const std::string countLine = baseline.lines.empty() ? "" : baseline.lines.back();
    if (baseline.status != 0 || !startsWith(countLine, "# calls ")) {
        std::cerr << argv[1] << ": the unfailed run did not count its calls\n" << baseline.err;
        return 1;
    }
    const long calls = std::stol(countLine.substr(8));
    baseline.lines.pop_back();

    int failures = 0;
    for (long k = 1; k <= calls; ++k) {
        qph::trace::Options options;
        options.failNth = k;
        const Run r = run(scenario, options);
        const std::string what = problem(r, baseline);
        if (what.empty())
            continue;
        if (++failures <= 20)
            std::cerr << argv[1] << ": --fail-nth " << k << ": " << what << "\n";
    }
    std::cout << argv[1] << ": " << calls << " calls, " << calls << " runs, " << failures << " failing\n";
    return failures == 0 ? 0 : 1;
}
