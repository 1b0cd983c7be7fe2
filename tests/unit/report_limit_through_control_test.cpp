// The report count at its limit, through the control: reports made while MeldungAnzahl is
// 32767 still reach the reporter, the count stays at 32767 without an overflow reaching any
// procedure, and terminate still closes the reporter.
#include "platform/module_state.h"
#include "ports/trace/trace_runner.h"
#include "support/fresh_thread.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace qph {
namespace {

std::size_t count(const std::string &text, const std::string &what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

TEST(ReportLimitThroughTheControl, ReportsAtTheLimitStillReachTheReporterThroughTheControl)
{
    std::ostringstream out, err;
    int status = -1;
    Int16 after = 0;
    qph::test::onFreshThread([&] {
        // One report short of the limit, and no reporter held (as after a terminate).
        ModuleState::current().MeldungAnzahl = 32766;
        status = trace::runScenario("Maschine 7\n"
                                    "Maschine 8\n"
                                    "Rahmen 0 0 6000 -32760\n"
                                    "terminate\n",
                                    out, err);
        after = ModuleState::current().MeldungAnzahl;
    });
    const std::string t = out.str();
    ASSERT_EQ(status, 0) << err.str();
    const std::string tail = "\"Subscript out of range\" \"QuenloParameterHandling\" "
                             "\"###U:### ###B:false### ###F:0###Maschine\" ";
    // The report that creates the reporter is the first one it receives; the next, made at
    // 32767, goes to the same reporter.
    EXPECT_EQ(count(t, "create \"ErrorReporter\"\n"), 1u) << t;
    EXPECT_NE(t.find("report \"Maschine\" 9 " + tail + "True\n"), std::string::npos) << t;
    EXPECT_NE(t.find("report \"Maschine\" 9 " + tail + "False\n"), std::string::npos) << t;
    // Rahmen's two overflowing steps are reported and the other lines drawn, at the limit too.
    EXPECT_EQ(count(t, "report \"Rahmen\" 6 \"Overflow\""), 2u) << t;
    EXPECT_NE(t.find("line 5970 30 5970 -32760 8421504\n"), std::string::npos) << t;
    EXPECT_EQ(t.find("# fallback"), std::string::npos) << t;
    EXPECT_TRUE(t.ends_with("> terminate\ntimer off\ncloseme\n# end of scenario\n")) << t;
    EXPECT_EQ(after, 32767);
}

} // namespace
} // namespace qph
