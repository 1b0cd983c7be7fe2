// The runner on one thread: a run leaves no objects of its platform in the thread's module
// state, so a second run on the same thread starts with outside objects of its own.
#include "ports/trace/trace_runner.h"
#include "support/fresh_thread.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qph::trace {
namespace {

TEST(TraceRunner, ASecondRunOnTheSameThreadUsesItsOwnPlatform)
{
    const std::string first = "var \"parameter<.maschinenanzahl>\" = 1\nvar \"parameter<.maschinenbez_1>\" = \"M1\"\n"
                              "Maschine 1\n";
    const std::string second = "var \"parameter<.maschinenanzahl>\" = 2\nMaschine 1\n";
    std::ostringstream out1, out2, err;
    int status1 = -1, status2 = -1;
    qph::test::onFreshThread([&] {
        status1 = runScenario(first, out1, err);
        status2 = runScenario(second, out2, err);
    });
    EXPECT_EQ(status1, 0);
    EXPECT_EQ(status2, 0);
    EXPECT_NE(out1.str().find("create \"VariableAccess\"\n"), std::string::npos);
    EXPECT_NE(out2.str().find("create \"VariableAccess\"\n"), std::string::npos) << out2.str();
    EXPECT_NE(out2.str().find("read \"parameter<.maschinenanzahl>\" -> 2\n"), std::string::npos) << out2.str();
    EXPECT_TRUE(out2.str().ends_with("# end of scenario\n"));
}

TEST(TraceRunner, AParseErrorWritesNothingToTheTranscript)
{
    std::ostringstream out, err;
    EXPECT_EQ(runScenario("tick\nMaschine x\n", out, err), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "qph-trace: 2: bad value 'x': value must be a 16-bit integer\n");
}

} // namespace
} // namespace qph::trace
