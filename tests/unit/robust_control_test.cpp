// Bad input that a scenario cannot write: a log file of 200 MB, a log line of 1 MB, and
// handshake values that no scenario value expresses (NaN, infinities, an object). The control
// runs on the recording platform; each test has a thread of its own, so module-wide state
// starts fresh and dies with it.
#include "automation/runtime_error.h"
#include "control/parameter_h.h"
#include "platform/forwarding_site.h"
#include "ports/trace/trace_platform.h"
#include "ports/trace/trace_runner.h"
#include "ports/trace/trace_site.h"
#include "server/server.h"
#include "support/fresh_thread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace qph {
namespace {

constexpr const char *kLog = "C:\\RuzuzEdodad\\qph_errors.log";

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int countOf(const std::vector<std::string> &lines, const std::string &prefix)
{
    int n = 0;
    for (const std::string &line : lines)
        n += line.rfind(prefix, 0) == 0;
    return n;
}

std::string lastTimerLine(const std::vector<std::string> &lines)
{
    std::string last;
    for (const std::string &line : lines)
        if (line.rfind("timer ", 0) == 0)
            last = line;
    return last;
}

using test::onFreshThread;

// A scenario run to its end on a thread of its own; the transcript's lines.
std::vector<std::string> runScenario(const std::string &scenario, bool countCalls = false)
{
    std::vector<std::string> lines;
    onFreshThread([&] {
        std::ostringstream out, err;
        trace::Options options;
        options.countCalls = countCalls;
        EXPECT_EQ(trace::runScenario(scenario, out, err, options), 0) << err.str();
        lines = linesOf(out.str());
    });
    EXPECT_FALSE(lines.empty());
    return lines;
}

const std::string kStarted = "var \"parameter<.maschinenanzahl>\" = 1\n"
                             "var \"parameter<.maschinenbez_1>\" = \"M1\"\n"
                             "Maschine 1\n"
                             "Start -1\n"
                             // Rows 1000 twips wide: ten characters of 100 twips.
                             "init LogText(1) Width = 1000\n";

TEST(RobustLog, AOneMegabyteLineFillsTheHundredRowsAndTheCycleEnds)
{
    std::string line;
    while (line.size() < 1024 * 1024)
        line += "0123456789";
    const auto lines = runScenario(kStarted + "file \"C:\\\\RuzuzEdodad\\\\qph_errors.log\" raw \"" + line + "\"\ntick\n");
    // Shortened to 32767 characters, cut into rows of ten: far more than the 100 kept.
    EXPECT_EQ(countOf(lines, "set LogScrollBar 1745027074 100"), 1);
    EXPECT_EQ(countOf(lines, "set LogText(1) 28 \"0123456789\""), 1);
    EXPECT_EQ(countOf(lines, "report "), 0);
    EXPECT_EQ(lines.back(), "# end of scenario");
}

// The number of failable calls of one evaluation of a file of `n` lines.
long callsForLines(int n)
{
    std::string file = "file \"C:\\\\RuzuzEdodad\\\\qph_errors.log\" <<END\n";
    for (int i = 0; i < n; ++i)
        file += "row " + std::to_string(i) + "\n";
    const auto lines = runScenario(kStarted + file + "END\ntick\n", true);
    return std::stol(lines.back().substr(std::string("# calls ").size()));
}

TEST(RobustLog, ReadingStopsOnceTheHundredRowsAreFull)
{
    // Every line read is a failable call (end test and read); a longer file adds none.
    EXPECT_EQ(callsForLines(150), callsForLines(30000));
    EXPECT_LT(callsForLines(99), callsForLines(150));
}

// A log of 200 MB that exists only as it is read: lines of 1000 characters, made on demand.
class HugeLog final : public TextFile {
public:
    static constexpr std::int64_t kBytes = 200LL * 1024 * 1024;
    static constexpr std::int64_t kLineBytes = 1000;
    explicit HugeLog(int &linesRead) : linesRead_(linesRead) {}
    bool atEnd() override { return produced_ >= kBytes; }
    std::string readLine() override
    {
        if (atEnd())
            raise(err::InputPastEnd);
        produced_ += kLineBytes + 2;
        return "Zeile " + std::to_string(++linesRead_) + std::string(kLineBytes - 16, '.');
    }
    void close() override {}

private:
    int &linesRead_;
    std::int64_t produced_ = 0;
};

class HugeLogFiles final : public FileAccess {
public:
    bool exists(const std::string &path) override { return path == kLog; }
    FileStamp stamp(const std::string &) override { return {45000, HugeLog::kBytes}; }
    std::unique_ptr<TextFile> open(const std::string &) override
    {
        ++opened;
        return std::make_unique<HugeLog>(linesRead);
    }
    int opened = 0;
    int linesRead = 0;
};

// The recording platform's site with the log replaced by the huge one.
class HugeLogSite final : public ForwardingSite {
public:
    HugeLogSite(trace::TraceSite &inner, FileAccess &files) : ForwardingSite(inner), files_(files) {}
    FileAccess &files() override { return files_; }

private:
    FileAccess &files_;
};

// Drives one started control for machine M1 on the recording platform; `prepare` sets the
// platform up, `files` (when given) replaces the log files. Returns the transcript's lines.
std::vector<std::string> runControl(const std::function<void(trace::Platform &)> &prepare, FileAccess *files,
                                    const std::function<void(ParameterH &, trace::TraceSite &)> &act)
{
    std::ostringstream out;
    onFreshThread([&] {
        trace::Platform platform(out, std::nullopt);
        platform.variables["parameter<.maschinenanzahl>"] = Variant(Int16(1));
        platform.variables["parameter<.maschinenbez_1>"] = Variant("M1");
        prepare(platform);
        trace::TraceSite traced(platform);
        HugeLogSite wrapped(traced, files ? *files : traced.files());
        Site &site = files ? static_cast<Site &>(wrapped) : traced;
        {
            std::shared_ptr<ParameterH> control = server::createControl(site);
            control->set(Member(dispid::Maschine), Variant(Int16(1)));
            act(*control, traced);
        }
    });
    return linesOf(out.str());
}

void start(ParameterH &control) { control.set(Member(dispid::Start), Variant::boolean(True)); }

TEST(RobustLog, ATwoHundredMegabyteFileIsReadOnlyUpToItsHundredthRow)
{
    HugeLogFiles files;
    const auto lines = runControl([](trace::Platform &) {}, &files, [](ParameterH &control, trace::TraceSite &site) {
        site.element("LogText(1)")->init("Width", Variant(Int32(200000)));
        start(control);
    });
    EXPECT_EQ(files.opened, 1);
    EXPECT_LE(files.linesRead, 101);
    EXPECT_EQ(countOf(lines, "set LogScrollBar 1745027074 100"), 1);
    EXPECT_EQ(countOf(lines, "set LogText(1) 28 \"Zeile 1."), 1);
    EXPECT_EQ(countOf(lines, "report "), 0);
    EXPECT_EQ(lastTimerLine(lines), "timer on");
}

class PlainObject final : public AutomationObject {
public:
    std::string className() const override { return "PlainObject"; }
};

TEST(RobustVariables, ValuesNoScenarioWritesAreReportedAndLeaveTheirFields)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *what;
        Variant value;
        Int32 report;     // 0 when the value is taken
        const char *unit; // the unit text the cycle shows
    } cases[] = {
        {"NaN", Variant(std::nan("")), err::Overflow, "0"},
        {"+Inf", Variant(inf), err::Overflow, "0"},
        {"-Inf", Variant(-inf), err::Overflow, "0"},
        {"single NaN", Variant(std::numeric_limits<float>::quiet_NaN()), err::Overflow, "0"},
        {"largest double", Variant(std::numeric_limits<double>::max()), err::Overflow, "0"},
        {"an object", Variant(ObjectRef(std::make_shared<PlainObject>())), err::TypeMismatch, "0"},
        {"Nothing", Variant::nothing(), err::TypeMismatch, "0"},
        {"a string with NUL", Variant(std::string("1\0" "2", 3)), err::TypeMismatch, "0"},
        {"a date", Variant::date(2.5), 0, "2"},
        {"smallest subnormal", Variant(std::numeric_limits<double>::denorm_min()), 0, "0"},
        {"-0.5", Variant(-0.5), 0, "0"},
        {"Long -32768", Variant(Int32(-32768)), 0, "-32768"},
    };
    for (const Case &c : cases) {
        const auto lines = runControl(
            [&](trace::Platform &p) { p.variables["Ch1.M1_T_rezept<.mM1_mw_ph_apparat>"] = c.value; }, nullptr,
            [](ParameterH &control, trace::TraceSite &) { start(control); });
        const std::string report = "report \"Timer_Timer\" " + std::to_string(c.report) + " ";
        EXPECT_EQ(countOf(lines, "report "), c.report ? 1 : 0) << c.what;
        if (c.report) {
            EXPECT_EQ(countOf(lines, report), 1) << c.what;
        }
        EXPECT_EQ(countOf(lines, std::string("set Apparat 28 \"@QuenloParameterHandling.Unit.") + c.unit + "\""), 1)
            << c.what;
        EXPECT_EQ(lastTimerLine(lines), "timer on") << c.what;
    }
}

} // namespace
} // namespace qph
