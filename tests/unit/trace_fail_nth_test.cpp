// --fail-nth over a whole run of the control: for every K, the transcript is the plain run's
// up to the K-th failable call, which shows as failing with 5; the control takes the failure
// without throwing into its host, and the run reaches its end. The plain run has no call that
// fails with 5 of itself (no language references), so the chosen one always shows.
#include "ports/trace/trace_runner.h"
#include "support/fresh_thread.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace qph::trace {
namespace {

const char *const kScenario = R"(var "parameter<.maschinenanzahl>" = 2
var "parameter<.maschinenbez_1>" = "M1"
var "parameter<.maschinenbez_2>" = "M2"
var "parameter<.aufloesung>" = 1024
picture "Standard\\OK_1024.gif" 1350 1350
picture "Standard\\MachineSymbol_M1_1024.gif" 900 600
file "C:\\RuzuzEdodad\\qph_errors.log" <<END
2026-12-22 10:00:00;first line
second line
third line, long enough to be cut into more than one row of the log box at this width
END
Maschine 1
var "Ch1.M1_T_rezept<.mM1_mw_ph_bits_vs>" = 40
var "Ch1.M1_T_rezept<.mM1_mw_ph_auftrag>" = 3
Start -1
press Antwort1
scroll 2
language en
tick
Maschine 2
tick
Rahmen 0 0 100 50
resize
terminate
)";

std::vector<std::string> run(const Options &options)
{
    std::ostringstream out, err;
    // A thread of its own, so that every run starts with fresh module-wide state.
    qph::test::onFreshThread([&] { EXPECT_EQ(runScenario(kScenario, out, err, options), 0) << err.str(); });
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(TraceFailNth, EveryChosenCallFailsAloneAndTheRunGoesOn)
{
    Options counting;
    counting.countCalls = true;
    const std::vector<std::string> counted = run(counting);
    ASSERT_FALSE(counted.empty());
    ASSERT_TRUE(counted.back().starts_with("# calls "));
    const long calls = std::stol(counted.back().substr(8));
    ASSERT_GT(calls, 50);
    const std::vector<std::string> plain(counted.begin(), counted.end() - 1);

    for (long k = 1; k <= calls + 1; ++k) {
        Options options;
        options.failNth = k;
        const std::vector<std::string> lines = run(options);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "# end of scenario") << "K " << k;
        std::size_t same = 0;
        while (same < lines.size() && same < plain.size() && lines[same] == plain[same])
            ++same;
        if (k > calls) {
            EXPECT_EQ(lines, plain) << "K " << k << " is beyond the last call";
            continue;
        }
        ASSERT_LT(same, lines.size()) << "K " << k;
        EXPECT_TRUE(lines[same].ends_with(" -> fails 5")) << "K " << k << ": first difference '" << lines[same] << "'";
        for (const std::string &line : lines)
            EXPECT_FALSE(line.starts_with("# the host caught")) << "K " << k << ": " << line;
    }
}

} // namespace
} // namespace qph::trace
