// Runs one scenario file through the trace port and checks the transcript against the
// expectations written into the file as comments, so the file stays runnable with qph-trace:
//
//   #| LINE     LINE appears in the transcript, after the line the previous expectation matched
//   #= LINE     LINE is the very next transcript line after the previous match
//   #! PREFIX   no transcript line starts with PREFIX between the previous match and the next
//               match (or the end)
//   #@ args A…  run with these qph-trace options (--fail-nth K, --count-calls)
//   #@ exit N   the run exits with N (default 0)
//   #@ stderr T standard error contains T
//
// Each scenario runs on a thread of its own, so it starts with fresh module-wide state.
#include "ports/trace/trace_runner.h"
#include "support/fresh_thread.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Expectation {
    char kind; // '|', '=', '!'
    std::string text;
    int line;
};

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: qph_scenario_check SCENARIO.qph\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::cerr << "cannot open " << argv[1] << "\n";
        return 2;
    }
    std::stringstream buffer;
    buffer << file.rdbuf();
    const std::string scenario = buffer.str();

    std::vector<Expectation> expectations;
    qph::trace::Options options;
    int wantExit = 0;
    std::vector<std::string> wantStderr;
    int lineNo = 0;
    for (const std::string &line : splitLines(scenario)) {
        ++lineNo;
        if (line.size() < 2 || line[0] != '#')
            continue;
        const char kind = line[1];
        std::string rest = line.size() > 3 ? line.substr(3) : std::string();
        if (kind == '|' || kind == '=' || kind == '!') {
            expectations.push_back({kind, rest, lineNo});
        } else if (kind == '@') {
            std::istringstream words(rest);
            std::string word;
            words >> word;
            if (word == "args") {
                for (std::string a; words >> a;) {
                    if (a == "--count-calls")
                        options.countCalls = true;
                    else if (a == "--fail-nth") {
                        long long k = 0;
                        words >> k;
                        options.failNth = k;
                    }
                }
            } else if (word == "exit") {
                words >> wantExit;
            } else if (word == "stderr") {
                std::string text;
                std::getline(words, text);
                if (!text.empty() && text[0] == ' ')
                    text.erase(0, 1);
                wantStderr.push_back(text);
            }
        }
    }

    std::ostringstream out, err;
    int status = 0;
    qph::test::onFreshThread([&] { status = qph::trace::runScenario(scenario, out, err, options); });

    const std::vector<std::string> transcript = splitLines(out.str());
    bool ok = true;
    auto fail = [&](const std::string &message) {
        ok = false;
        std::cerr << argv[1] << ": " << message << "\n";
    };

    if (status != wantExit)
        fail("exit status " + std::to_string(status) + ", expected " + std::to_string(wantExit));
    for (const std::string &text : wantStderr)
        if (err.str().find(text) == std::string::npos)
            fail("standard error lacks '" + text + "'");

    // pos: index of the transcript line after the last match.
    std::size_t pos = 0;
    std::vector<const Expectation *> pendingNegatives;
    auto checkNegatives = [&](std::size_t from, std::size_t to) {
        for (const Expectation *neg : pendingNegatives)
            for (std::size_t i = from; i < to && i < transcript.size(); ++i)
                if (transcript[i].rfind(neg->text, 0) == 0)
                    fail("line " + std::to_string(neg->line) + ": unexpected transcript line " +
                         std::to_string(i + 1) + " '" + transcript[i] + "' (#! " + neg->text + ")");
        pendingNegatives.clear();
    };
    for (const Expectation &e : expectations) {
        if (e.kind == '!') {
            pendingNegatives.push_back(&e);
            continue;
        }
        std::size_t found = transcript.size();
        if (e.kind == '=') {
            if (pos < transcript.size() && transcript[pos] == e.text)
                found = pos;
        } else {
            for (std::size_t i = pos; i < transcript.size(); ++i)
                if (transcript[i] == e.text) {
                    found = i;
                    break;
                }
        }
        if (found == transcript.size()) {
            fail("line " + std::to_string(e.line) + ": expected " +
                 (e.kind == '=' ? std::string("next line") : std::string("a later line")) + " '" + e.text +
                 "' after transcript line " + std::to_string(pos));
            break;
        }
        checkNegatives(pos, found);
        pos = found + 1;
    }
    if (ok)
        checkNegatives(pos, transcript.size());

    if (!ok) {
        std::cerr << "--- transcript ---\n" << out.str() << "--- standard error ---\n" << err.str();
        return 1;
    }
    return 0;
}
