// Failures of single platform calls inside the log evaluation, found by failing each call of a
// run in turn (qph-trace --fail-nth), so the tests do not depend on how many calls come first.
#include "ports/trace/trace_runner.h"
#include "support/fresh_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace qph {
namespace {

const std::string kScenario = R"(var "parameter<.maschinenanzahl>" = 1
var "parameter<.maschinenbez_1>" = "M1"
Maschine 1
Start -1
init LogText(1) Width = 1000
file "C:\\RuzuzEdodad\\qph_errors.log" <<END
eins
zwei
END
tick
tick
)";

const std::string kPath = R"("C:\\RuzuzEdodad\\qph_errors.log")";

std::vector<std::string> run(std::optional<std::int64_t> failNth, std::int64_t *calls = nullptr)
{
    std::ostringstream out, err;
    trace::Options options;
    options.failNth = failNth;
    options.countCalls = calls != nullptr;
    // A thread of its own: every run starts with fresh module-wide state.
    qph::test::onFreshThread([&] { trace::runScenario(kScenario, out, err, options); });
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    if (calls && !lines.empty() && lines.back().rfind("# calls ", 0) == 0)
        *calls = std::stoll(lines.back().substr(8));
    return lines;
}

// The transcripts of the runs in which a call whose line starts with `head` fails, in call order.
std::vector<std::vector<std::string>> runsFailing(const std::string &head)
{
    std::int64_t total = 0;
    run(std::nullopt, &total);
    std::vector<std::vector<std::string>> found;
    for (std::int64_t k = 1; k <= total; ++k) {
        std::vector<std::string> lines = run(k);
        for (const std::string &line : lines)
            if (line.rfind(head, 0) == 0 && line.find("-> fails 5") != std::string::npos) {
                found.push_back(std::move(lines));
                break;
            }
    }
    return found;
}

// The lines that follow the first line equal to `line`.
std::vector<std::string> after(const std::vector<std::string> &lines, const std::string &line, std::size_t count)
{
    const auto hit = std::find(lines.begin(), lines.end(), line);
    if (hit == lines.end())
        return {};
    const auto rest = static_cast<std::size_t>(lines.end() - hit - 1);
    return std::vector<std::string>(hit + 1, hit + 1 + static_cast<std::ptrdiff_t>(std::min(rest, count)));
}

std::string report(const std::string &name, const std::string &number, const std::string &description, bool first)
{
    return "report \"" + name + "\" " + number + " \"" + description + "\" \"QuenloParameterHandling\" " +
           "\"###U:### ###B:false### ###F:0###" + name + "\" " + (first ? "True" : "False");
}

TEST(LogFailures, FirstLineUnreadableClosesTheFileAndFailsTheCycleWhichRetries)
{
    const auto runs = runsFailing("readline " + kPath);
    ASSERT_EQ(runs.size(), 2u); // the first and the second line of the first evaluation
    EXPECT_EQ(after(runs[0], "readline " + kPath + " -> fails 5", 4),
              (std::vector<std::string>{"close " + kPath, "create \"ErrorReporter\"",
                                        report("Timer_Timer", "5", "Invalid procedure call or argument", true),
                                        "timer on"}));
    // No time was stored, so the next cycle reads the file again and shows it.
    const auto secondTick = after(after(runs[0], "readline " + kPath + " -> fails 5", 1000), "> tick", 1000);
    EXPECT_NE(std::find(secondTick.begin(), secondTick.end(), "open " + kPath), secondTick.end());
    EXPECT_NE(std::find(secondTick.begin(), secondTick.end(), "set LogText(1) 28 \"eins\""), secondTick.end());
}

TEST(LogFailures, LaterLineUnreadableIsReportedAndTheOthersStay)
{
    const auto runs = runsFailing("readline " + kPath);
    ASSERT_EQ(runs.size(), 2u);
    // The failed read took no line, so "zwei" is read by the next attempt; nothing is doubled.
    EXPECT_EQ(after(runs[1], "readline " + kPath + " -> fails 5", 3),
              (std::vector<std::string>{"create \"ErrorReporter\"",
                                        report("LogAuswerten", "5", "Invalid procedure call or argument", true),
                                        "close " + kPath}));
    const auto rows = after(runs[1], "set LogScrollBar 1745027078 True", 4);
    EXPECT_EQ(rows,
              (std::vector<std::string>{"set LogText(1) 28 \"eins\"", "pump", "set LogText(2) 28 \"zwei\"", "pump"}));
}

TEST(LogFailures, EndTestsFailUntrappedFirstThenArmed)
{
    const auto runs = runsFailing("eof " + kPath);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(after(runs[0], "eof " + kPath + " -> fails 5", 3),
              (std::vector<std::string>{"close " + kPath, "create \"ErrorReporter\"",
                                        report("Timer_Timer", "5", "Invalid procedure call or argument", true)}));
    // A failing test counts as "not at the end"; reading past the end then fails and the
    // reading stops, without showing a line twice.
    EXPECT_EQ(after(runs[2], "eof " + kPath + " -> fails 5", 5),
              (std::vector<std::string>{"create \"ErrorReporter\"",
                                        report("LogAuswerten", "5", "Invalid procedure call or argument", true),
                                        "readline " + kPath + " -> fails 62",
                                        report("LogAuswerten", "62", "Input past end of file", false),
                                        "close " + kPath}));
    EXPECT_EQ(after(runs[2], "set LogScrollBar 1745027074 5", 6),
              (std::vector<std::string>{"set LogScrollBar 1745027072 1", "set LogScrollBar 1745027078 True",
                                        "set LogText(1) 28 \"eins\"", "pump", "set LogText(2) 28 \"zwei\"", "pump"}));
}

TEST(LogFailures, FailingCloseIsReportedOnceAndTheEvaluationGoesOn)
{
    const auto runs = runsFailing("close " + kPath);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(after(runs[0], "close " + kPath + " -> fails 5", 3),
              (std::vector<std::string>{"create \"ErrorReporter\"",
                                        report("LogAuswerten", "5", "Invalid procedure call or argument", true),
                                        "set LogPic Visible True"}));
}

} // namespace
} // namespace qph
