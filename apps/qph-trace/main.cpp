// qph-trace: runs one ParameterH on the recording platform and prints its transcript.
#include "ports/trace/trace_runner.h"

#include <charconv>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// Returns the exit status so that callers can write `return usage()`. The text goes to stderr,
// which keeps stdout for the transcript, while --help prints to stdout and exits with 0.
int usage()
{
    std::cerr << "Usage: qph-trace [--fail-nth K] [--count-calls] SCENARIO|-\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    qph::trace::Options options;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // As the last argument, --fail-nth has no count to take and falls through to the usage
        // error.
        if (arg == "--fail-nth" && i + 1 < argc) {
            std::string_view k = argv[++i];
            std::int64_t value = 0;
            auto [end, ec] = std::from_chars(k.data(), k.data() + k.size(), value);
            // from_chars stops at the first character that is no digit: "3x" yields 3 with `end`
            // at the x, so only the comparison of `end` rejects it. An empty or overflowing count
            // sets `ec`; "0" and "-1" parse but fall below 1.
            if (ec != std::errc() || end != k.data() + k.size() || value < 1) {
                std::cerr << "qph-trace: --fail-nth needs a count from 1 on, not '" << k << "'\n";
                return 2;
            }
            options.failNth = value;
        } else if (arg == "--version") {
            std::cout << "qph-trace " QPH_VERSION "\n";
            return 0;
        } else if (arg == "--help") {
            // "Usage: NAME ..." and a blank line are what help2man makes the man page's SYNOPSIS of.
            std::cout << "Usage: qph-trace [--fail-nth K] [--count-calls] SCENARIO|-\n"
                         "\n"
                         "Runs one ParameterH on the recording platform and prints its transcript.\n"
                         "SCENARIO is a scenario file, - reads it from standard input.\n"
                         "\n"
                         "Options:\n"
                         "  --fail-nth K    the K-th failable platform call of the run fails with error 5\n"
                         "  --count-calls   after the transcript, a line '# calls N' with their number\n"
                         "  --version       print the version and exit\n";
            return 0;
        } else if (arg == "--count-calls") {
            options.countCalls = true;
        } else if (path.empty() && (arg == "-" || !arg.starts_with("--"))) {
            // Only "--" marks an option here, so "-x" is taken as a file name. A second path finds
            // `path` filled and ends in the usage error.
            path = arg;
        } else {
            return usage();
        }
    }
    if (path.empty())
        return usage();

    std::stringstream text;
    if (path == "-") {
        text << std::cin.rdbuf();
    } else {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            std::cerr << "qph-trace: cannot open '" << path << "'\n";
            return 2;
        }
        // An empty file sets failbit on `text`, yet str() still returns an empty string, which
        // goes to the runner as the scenario.
        text << file.rdbuf();
    }
    // The input is read whole before the run starts, and the runner's result becomes the exit
    // status.
    return qph::trace::runScenario(text.str(), std::cout, std::cerr, options);
}
