/*
 * Checks how statements wrapped in a Trap behave when they fail, with a sink that records the
 * reports. Each statement goes through a trap call and each condition through trap.test, so one
 * failure ends only that statement. The mode decides what happens next: Armed reports and goes on,
 * Silent goes on without a report, and NamingOnly lets the error out to the caller. There an outer
 * Trap or hostEntry picks it up and reports it under its own name.
 */
#include "automation/checked_arith.h"
#include "automation/trap.h"
#include "automation/variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace qph {
namespace {

// Keeps the members in the order of ReportError's parameters, because the sink fills them by
// position.
struct Report {
    double number;
    std::string description, source, procedure;
};

// Declared ahead of the Trap in each test, so that it outlives the Trap that reports to it.
class RecordingSink final : public ErrorSink {
public:
    void ReportError(double Nummer, const std::string &Beschreibung, const std::string &Quelle,
                     const std::string &ProzedurName) noexcept override
    {
        // Stores copies of the strings, so the reports can be read after the call is over. The
        // method is noexcept, so an exception thrown here would end the program.
        reports.push_back({Nummer, Beschreibung, Quelle, ProzedurName});
    }
    std::vector<Report> reports;
};

TEST(Trap, FailingConditionRunsTheThenPartAndIsReportedOnce)
{
    RecordingSink sink;
    Trap trap(sink, "Timer_Timer", Trap::Mode::Armed);
    std::vector<std::string> ran;
    // A condition that fails counts as true. toInteger raises 13 for "abc" before the comparison
    // is made, test reports it and returns true, and the Then part runs.
    if (trap.test([&] { return toInteger(Variant("abc")) == 1; }))
        trap([&] { ran.push_back("then"); });
    else
        trap([&] { ran.push_back("else"); });
    trap([&] { ran.push_back("after"); });

    EXPECT_EQ(ran, (std::vector<std::string>{"then", "after"}));
    // Stops the test when there is no report, as the lines below index the first one.
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].number, 13.0);
    EXPECT_EQ(sink.reports[0].description, "Type mismatch");
    EXPECT_EQ(sink.reports[0].source, "QuenloParameterHandling");
    EXPECT_EQ(sink.reports[0].procedure, "Timer_Timer");
}

TEST(Trap, ConditionThatHoldsOrFailsToHoldIsNotReported)
{
    RecordingSink sink;
    Trap trap(sink, "Start", Trap::Mode::Armed);
    EXPECT_TRUE(trap.test([] { return true; }));
    EXPECT_FALSE(trap.test([] { return false; }));
    EXPECT_TRUE(sink.reports.empty());
}

TEST(Trap, FailingAssignmentLeavesItsTargetAndTheNextStatementRuns)
{
    RecordingSink sink;
    Trap trap(sink, "HoleAufloesung", Trap::Mode::Armed);
    Int16 Aufloesung = 1024;
    Int16 next = 0;
    // 40000 is above 32767, so toInteger raises 6 before the assignment takes place and the target
    // keeps 1024.
    trap([&] { Aufloesung = toInteger(Variant(40000.0)); });
    trap([&] { next = 1; });

    EXPECT_EQ(Aufloesung, 1024);
    EXPECT_EQ(next, 1);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].number, 6.0);
    EXPECT_EQ(sink.reports[0].procedure, "HoleAufloesung");
}

TEST(Trap, NamingOnlyCalleeFailsTheCallingStatementUnderTheCallersName)
{
    RecordingSink sink;
    bool calleeFinished = false;
    auto UserControl_Resize = [&] {
        Trap trap(sink, "UserControl_Resize", Trap::Mode::NamingOnly);
        // 32767 + 1 overflows 16 bits and raises 6. This trap does not swallow it, so the error
        // leaves the lambda and the next statement is never reached.
        trap([] { add16(32767, 1); });
        trap([&] { calleeFinished = true; });
    };
    Trap trap(sink, "Start", Trap::Mode::Armed);
    bool callerWentOn = false;
    // The whole call is one statement to the armed trap: it reports the callee's error once, as
    // Start, and then goes on with the next statement.
    trap([&] { UserControl_Resize(); });
    trap([&] { callerWentOn = true; });

    EXPECT_FALSE(calleeFinished);
    EXPECT_TRUE(callerWentOn);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].procedure, "Start");
    EXPECT_EQ(sink.reports[0].number, 6.0);
}

TEST(Trap, TwoFailuresInOneRunGiveTwoReports)
{
    RecordingSink sink;
    Trap trap(sink, "PosObjekt", Trap::Mode::Armed);
    // A trap stays usable after a failure, and the reports arrive in the order of the statements.
    trap([] { raise(err::NotSupported); });
    trap([] { raise(err::SubscriptOutOfRange); });

    ASSERT_EQ(sink.reports.size(), 2u);
    EXPECT_EQ(sink.reports[0].number, 438.0);
    EXPECT_EQ(sink.reports[1].number, 9.0);
    EXPECT_EQ(sink.reports[0].procedure, "PosObjekt");
    EXPECT_EQ(sink.reports[1].procedure, "PosObjekt");
}

TEST(Trap, SilentSkipsFailingStatementsWithoutReport)
{
    RecordingSink sink;
    Trap trap(sink, "UserControl_Terminate", Trap::Mode::Silent);
    std::vector<int> ran;
    trap([] { raise(err::ObjectNotSet); });
    trap([&] { ran.push_back(2); });
    // Without a report a failing condition still counts as true, so 3 is recorded. The return type
    // is spelled out because the body has no return statement and would otherwise be deduced as
    // void.
    if (trap.test([]() -> bool { raise(err::ObjectNotSet); }))
        trap([&] { ran.push_back(3); });

    EXPECT_EQ(ran, (std::vector<int>{2, 3}));
    EXPECT_TRUE(sink.reports.empty());
}

TEST(Trap, MixedModeReportsOnlyWhileArmed)
{
    RecordingSink sink;
    Trap trap(sink, "LogAuswerten", Trap::Mode::Silent);
    // Raised while the mode is still Silent, so it leaves no trace; the one report expected below
    // is 62, from the statement after the switch.
    trap([] { raise(err::FileNotFound); });
    trap.setMode(Trap::Mode::Armed);
    trap([] { raise(err::InputPastEnd); });

    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].number, 62.0);
}

TEST(HostEntry, ReportsWhatEscapesUnderTheGivenNameAndNeverThrows)
{
    struct Case {
        std::function<void()> body;
        double number;
        std::string description;
    };
    // An error raised by number keeps its number and text, even a large negative one. A standard
    // exception becomes 5 with its own message, bad_alloc becomes 7, and a thrown value that is no
    // exception class becomes 5 with the standard text.
    const std::vector<Case> cases = {
        {[] { raise(err::InvalidUseOfNull); }, 94, "Invalid use of Null"},
        {[] { raise(-2147467259, "Unspecified error", "VariableAccess"); }, -2147467259.0, "Unspecified error"},
        {[] { throw std::runtime_error("broken"); }, 5, "broken"},
        {[] { throw std::bad_alloc(); }, 7, "Out of memory"},
        {[] { throw 42; }, 5, "Invalid procedure call or argument"},
    };
    for (const auto &c : cases) {
        RecordingSink sink;
        EXPECT_NO_THROW(hostEntry(sink, "Antwort1", [&] {
            // NamingOnly passes the error through to hostEntry. An armed trap would report and
            // swallow it here, and hostEntry would have nothing left to do.
            Trap trap(sink, "Antwort1", Trap::Mode::NamingOnly);
            trap(c.body);
        }));
        ASSERT_EQ(sink.reports.size(), 1u);
        EXPECT_EQ(sink.reports[0].number, c.number);
        EXPECT_EQ(sink.reports[0].description, c.description);
        EXPECT_EQ(sink.reports[0].procedure, "Antwort1");
    }
    RecordingSink quiet;
    hostEntry(quiet, "Antwort2", [] {});
    EXPECT_TRUE(quiet.reports.empty());
}

} // namespace
} // namespace qph
