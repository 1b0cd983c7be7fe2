/*
 * Drives the runtime's variable store, audit trail and error reporter through their real classes
 * and judges them by what they leave behind. Each test builds its own objects. The store test
 * reads values back, while the other tests put a log in a temporary folder, and two of those read
 * the file back and match its lines against patterns. The audit tests also check the store,
 * because a write has to be logged before it may change a value.
 */
#include "automation/runtime_error.h"
#include "protocol/handshake.h"
#include "runtime/audit/audit_trail.h"
#include "runtime/error_reporter.h"
#include "runtime/tags/tag_store.h"
#include "runtime_temp_dir.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using namespace qph;
using namespace qph::runtime;

namespace {

std::vector<std::string> fileLines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Built by the protocol's helper, but spelled out as Ch1.M1_T_rezept<.mM1_mw_ph_bits_zs> in the
// audit patterns below, so a change to the naming fails there.
const std::string kBitsZs = protocol::HandshakeName("M1", protocol::BitsZSSuffix);
const std::string kTime = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )";
// An audit line begins with its seq and its time with the offset from UTC.
const std::string kAuditStart = R"(seq \d+ \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d )";
// The hash each line of the trail ends in.
const std::string kSeal = " sha256:[0-9a-f]{64}";

// Returns a new store on each call, so a write in one test cannot show up in another. The integer
// starts at 0, which the tests rely on to tell an untouched value from a written one.
std::shared_ptr<TagStore> store()
{
    return std::make_shared<TagStore>(std::vector<TagDefinition>{
        {kBitsZs, TagType::Integer, Variant(Int16(0))},
        {"parameter<.maschinenbez_1>", TagType::String, Variant("M1")},
    });
}

TEST(RuntimeTags, ValuesKeepTheirDeclaredType)
{
    auto tags = store();
    EXPECT_EQ(tags->read(kBitsZs), Variant(Int16(0)));
    // 8.5 lies midway between 8 and 9 and goes to the even 8; rounding half up would give 9.
    tags->write(kBitsZs, Variant(8.5)); // rounds half to even
    EXPECT_EQ(tags->read(kBitsZs), Variant(Int16(8)));
    tags->write("parameter<.maschinenbez_1>", Variant(Int16(7)));
    EXPECT_EQ(tags->read("parameter<.maschinenbez_1>"), Variant("7"));
    // 40000 is above 32767, the largest Int16, so the write throws instead of wrapping round.
    EXPECT_THROW(tags->write(kBitsZs, Variant(40000.0)), AutomationError);
    try {
        tags->read("Ch1.M9_T_rezept<.mM9_mw_ph_status>");
        ADD_FAILURE() << "an unknown variable was read";
    } catch (const AutomationError &e) {
        EXPECT_EQ(e.info().source, "VariableAccess");
    }
    // Two definitions of one name fail at construction, before any read could depend on which of
    // them wins.
    EXPECT_THROW(TagStore({{"a", TagType::Integer, Variant()}, {"a", TagType::Integer, Variant()}}),
                 std::invalid_argument);
}

TEST(RuntimeAudit, EveryOperatorWriteLeavesOneLine)
{
    // Declared first and so destroyed last: the folder outlives the trail that writes into it.
    TempDir run;
    auto tags = store();
    auto audit = std::make_shared<AuditTrail>(run.str() + "/audit.log");
    std::vector<std::string> observed;
    AuditedVariableAccess access(std::make_shared<PanelVariableAccess>(tags), audit,
                                 [&](const std::string &name, const Variant &, WriteOutcome outcome) {
                                     observed.push_back(name + " " + outcomeName(outcome));
                                 });
    Variant result;
    Variant eight(Int16(8));
    access.WriteVariable(kBitsZs, eight, result);
    EXPECT_EQ(tags->read(kBitsZs), Variant(Int16(8)));
    // 70000 fits the Int32 that carries it but not the Int16 the variable holds, so the refusal
    // comes from the conversion to the declared type.
    Variant tooBig(Int32(70000));
    EXPECT_THROW(access.WriteVariable(kBitsZs, tooBig, result), AutomationError);
    Variant any(Int16(1));
    EXPECT_THROW(access.WriteVariable("nowhere", any, result), AutomationError);
    // Neither refused write changed the 8 that the first one stored.
    EXPECT_EQ(tags->read(kBitsZs), Variant(Int16(8)));

    const auto lines = fileLines(run.read("audit.log"));
    ASSERT_EQ(lines.size(), 6u);
    // Each write that goes to the store: its `sending` line first, then its outcome naming it.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(kAuditStart + R"(sending write "Ch1\.M1_T_rezept<\.mM1_mw_ph_bits_zs>" 8 machine "M1" key "OK" by "anyone")" + kSeal)))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(kAuditStart + R"(write "Ch1\.M1_T_rezept<\.mM1_mw_ph_bits_zs>" 8 delivered by "anyone" for seq 1)" + kSeal)))
        << lines[1];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(kAuditStart + R"(write "Ch1.*" 70000 refused: "Overflow" by "anyone" for seq 3)" + kSeal))) << lines[3];
    EXPECT_TRUE(std::regex_match(lines[5], std::regex(kAuditStart + R"(write "nowhere" 1 refused: "Unknown process variable .*" by "anyone" for seq 5)" + kSeal)))
        << lines[5];
    // The observer hears one outcome per write, in order, refused ones and the unknown name
    // included.
    EXPECT_EQ(observed, (std::vector<std::string>{kBitsZs + " delivered", kBitsZs + " refused", "nowhere refused"}));
}

TEST(RuntimeAudit, AWriteTheTrailCannotHoldIsRefused)
{
    TempDir run;
    auto tags = store();
    // The trail's path is a folder, so no line can be appended.
    std::filesystem::create_directories(run.path() / "audit.log");
    AuditedVariableAccess access(std::make_shared<PanelVariableAccess>(tags),
                                 std::make_shared<AuditTrail>(run.str() + "/audit.log"));
    Variant eight(Int16(8)), result;
    EXPECT_THROW(access.WriteVariable(kBitsZs, eight, result), AutomationError);
    // Still the initial 0: the `sending` line could not be written, so the value did not reach the
    // store.
    EXPECT_EQ(tags->read(kBitsZs), Variant(Int16(0)));
}

TEST(RuntimeReports, ErrMessageAppendsOneLineAndCloseMeClosesIt)
{
    TempDir run;
    auto log = std::make_shared<ReportLog>(run.str() + "/reports.log", false);
    ErrorReporter reporter(log);
    // The number is passed as a double yet logged as 9, and the line feed in the fourth text must
    // come out as a backslash and an n, or one report would take two lines.
    std::vector<Variant> args{Variant(9.0), Variant("Subscript out of range"), Variant("QuenloParameterHandling"),
                              Variant("###U:### ###B:false### ###F:0###Timer_Timer\nsecond line"),
                              Variant::boolean(True)};
    reporter.call("ErrMessage", args);
    args[4] = Variant::boolean(False);
    reporter.call("ErrMessage", args);
    std::vector<Variant> none;
    reporter.call("CloseMe", none);
    reporter.call("ErrMessage", args); // a report after CloseMe opens the log again

    const auto lines = fileLines(run.read("reports.log"));
    // Three reports give three lines. CloseMe adds none, and reopening appends, since the two
    // earlier lines are still there.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(kTime + R"(report 9 "Subscript out of range" "QuenloParameterHandling" )"
                                     R"("###U:### ###B:false### ###F:0###Timer_Timer\\nsecond line" first=True)")))
        << lines[0];
    EXPECT_NE(lines[1].find("first=False"), std::string::npos);
    // One argument short of the five that ErrMessage takes; the count alone is enough for a
    // refusal.
    std::vector<Variant> four(4);
    EXPECT_THROW(reporter.call("ErrMessage", four), AutomationError);
    EXPECT_THROW(reporter.call("Nothing", none), AutomationError);
}

} // namespace
