// HoleAufloesung and HoleOCXNamen against a fake site: the width class in force, its factors,
// the screen's twips per pixel, the right-to-left mode and the library's own name.
#include "layout/mglobal_layout.h"
#include "platform/module_state.h"
#include "support/fake_site.h"
#include "support/fresh_thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qph {
namespace {

using test::onFreshThread;

// A variable store with three outcomes: a name listed as failing raises, a name with a value gives
// it, and an unknown name gives an empty Variant, which stands for a variable never set.
class FakeVariables final : public VariableAccess {
public:
    std::map<std::string, Variant> values;
    std::vector<std::string> failing;
    Variant ReadVariable(const std::string &name) override
    {
        // Checked before the values, so a test can make a variable fail without removing the value
        // it had.
        for (const std::string &f : failing)
            if (f == name)
                raise(-2147467259, "Unspecified error", "VariableAccess");
        auto it = values.find(name);
        return it == values.end() ? Variant() : it->second;
    }
    // Nothing here is expected to write, so a write raises instead of passing unnoticed.
    void WriteVariable(const std::string &, Variant &, Variant &) override { raise(err::InvalidCall); }
};

// A fake site whose variables, screen metrics and module name can be changed between calls.
class LayoutSite final : public test::FakeSite {
public:
    LayoutSite()
    {
        // Gives the same store on every call and looks up the member at that moment, so values set
        // after construction are seen. The lambda holds this site's address, so the site must not
        // be copied or moved.
        onCreateVariableAccess = [this] { return variables; };
    }
    std::shared_ptr<FakeVariables> variables = std::make_shared<FakeVariables>();
    ScreenMetrics metrics;
    // A function and not a plain string, so that a test can make the query itself raise.
    std::function<std::string()> module = [] { return std::string("/usr/lib/QuenloParameterHandling.so"); };
    ScreenMetrics screen() override { return metrics; }
    std::string moduleFileName() override { return module(); }
};

// Turns each report into one text of procedure and error number, such as "HoleAufloesung 13", so a
// whole run is compared as a list. Description and source are dropped.
class RecordingSink final : public ErrorSink {
public:
    void ReportError(double Nummer, const std::string &, const std::string &,
                     const std::string &ProzedurName) noexcept override
    {
        reports.push_back(ProzedurName + " " + std::to_string(static_cast<long>(Nummer)));
    }
    std::vector<std::string> reports;
};

// What a run left behind, copied out before the thread's function ends so that the checks can be
// made outside it.
struct Resolution {
    ModuleState metrics;
    std::vector<std::string> reports;
};

// Runs HoleAufloesung on a fresh thread with the site `configure` prepared.
Resolution resolve(const std::function<void(LayoutSite &)> &configure, Int16 design = 1280)
{
    Resolution result;
    onFreshThread([&] {
        LayoutSite site;
        // Runs on the same thread as the resolution and before it, so a test may also preset the
        // module state here.
        configure(site);
        RecordingSink sink;
        HoleAufloesung(site, sink, design);
        result.metrics = ModuleState::current();
        result.reports = sink.reports;
    });
    return result;
}

// The variable reads as `value`, or fails when there is none.
void configureVariable(LayoutSite &site, const char *name, const std::optional<Variant> &value)
{
    if (value)
        site.variables->values[name] = *value;
    else
        site.variables->failing.push_back(name);
}

// A test sets only the tag it is about. The other one reads as empty, which is no error and adds
// no report.
constexpr const char *kResolutionTag = "parameter<.aufloesung>";
constexpr const char *kRightToLeftTag = "Ch-1.param_client<.arabisch>";

// One configured width with the width, text, factors and reports expected from it.
struct WidthCase {
    const char *what;
    std::optional<Variant> configured; // nullopt: the read fails
    Int16 screenWidth;
    const char *text;
    float factorX, factorY;
    std::vector<std::string> reports;
};

TEST(LayoutHoleAufloesung, ResolvesTheWidthClassAndItsFactors)
{
    // With the design at 1280, a value from 800 up to 1280 falls to the nearest class at or below
    // it: 1100 becomes 1024, and FaktorX is 1024 / 1280 = 0.8. Values under 800 or above 1280 give
    // the design width without a report. A value that can't be read or converted also ends at
    // 1280, but is reported: 13 for a text that is no number, 94 for Null, 6 for 70000, which is
    // beyond the 32767 an Int16 holds.
    const WidthCase cases[] = {
        {"never set", Variant(), 1280, "1280", 1, 1, {}},
        {"design width", Variant(Int16(1280)), 1280, "1280", 1, 1, {}},
        {"1024", Variant(Int16(1024)), 1024, "1024", 0.8f, 0.75f, {}},
        {"800", Variant(Int16(800)), 800, "800", 0.625f, 0.5859375f, {}},
        {"wider than the design", Variant(Int16(1600)), 1280, "1280", 1, 1, {}},
        {"narrower than 800", Variant(Int16(640)), 1280, "1280", 1, 1, {}},
        {"zero", Variant(Int16(0)), 1280, "1280", 1, 1, {}},
        {"negative", Variant(Int16(-1024)), 1280, "1280", 1, 1, {}},
        {"a numeric text", Variant(" 1024 "), 1024, "1024", 0.8f, 0.75f, {}},
        {"a half rounds to even", Variant(1024.5), 1024, "1024", 0.8f, 0.75f, {}},
        {"between 800 and 1024 takes 800", Variant(Int16(900)), 800, "800", 0.625f, 0.5859375f, {}},
        {"between 1024 and 1280 takes 1024", Variant(Int16(1100)), 1024, "1024", 0.8f, 0.75f, {}},
        {"just below the design takes 1024", Variant(Int16(1279)), 1024, "1024", 0.8f, 0.75f, {}},
        {"unreadable", std::nullopt, 1280, "1280", 1, 1, {"HoleAufloesung -2147467259"}},
        {"no number", Variant("wide"), 1280, "1280", 1, 1, {"HoleAufloesung 13"}},
        {"null", Variant::null(), 1280, "1280", 1, 1, {"HoleAufloesung 94"}},
        {"out of the 16-bit range", Variant(Int32(70000)), 1280, "1280", 1, 1, {"HoleAufloesung 6"}},
    };
    for (const WidthCase &c : cases) {
        SCOPED_TRACE(c.what);
        const Resolution r = resolve([&](LayoutSite &site) { configureVariable(site, kResolutionTag, c.configured); });
        EXPECT_EQ(r.metrics.Aufloesung, c.screenWidth);
        EXPECT_EQ(r.metrics.AufloesungText, c.text);
        EXPECT_EQ(r.metrics.FaktorX, c.factorX);
        EXPECT_EQ(r.metrics.FaktorY, c.factorY);
        EXPECT_EQ(r.reports, c.reports);
    }
}

// Both calls share one thread so that the second finds the state left by the first. The stored
// 1024 stays in place but now fails to read, and the width remains 1024 instead of going back to
// the design's 1280.
TEST(LayoutHoleAufloesung, AFailedReadKeepsTheWidthOfTheLastResolution)
{
    onFreshThread([] {
        LayoutSite site;
        RecordingSink sink;
        site.variables->values[kResolutionTag] = Variant(Int16(1024));
        HoleAufloesung(site, sink, 1280);
        site.variables->failing.push_back(kResolutionTag);
        HoleAufloesung(site, sink, 1280);
        EXPECT_EQ(ModuleState::current().Aufloesung, 1024);
        EXPECT_EQ(ModuleState::current().FaktorY, 0.75f);
        // A single entry, so the first, successful call reported nothing.
        EXPECT_EQ(sink.reports, std::vector<std::string>{"HoleAufloesung -2147467259"});
    });
}

// The horizontal factor is simply 800 / 1000 = 0.8 and is already set when the vertical one fails
// with error 11, division by zero. FaktorY is then 0, so a design width outside the known classes
// is not usable for heights.
TEST(LayoutHoleAufloesung, ADesignWidthWithoutClassLeavesNoVerticalFactor)
{
    const Resolution r = resolve([](LayoutSite &site) { configureVariable(site, kResolutionTag, Variant(Int16(800))); },
                                 1000);
    EXPECT_EQ(r.metrics.Aufloesung, 800);
    EXPECT_EQ(r.metrics.FaktorX, 0.8f);
    EXPECT_EQ(r.metrics.FaktorY, 0.0f);
    EXPECT_EQ(r.reports, std::vector<std::string>{"HoleAufloesung 11"});
}

TEST(LayoutHoleAufloesung, TakesTheScreensTwipsPerPixel)
{
    // Two different values, so that mixing up the axes would show.
    const Resolution r = resolve([](LayoutSite &site) { site.metrics = {12, 20}; });
    EXPECT_EQ(r.metrics.TwipsProPixelX, 12.0f);
    EXPECT_EQ(r.metrics.TwipsProPixelY, 20.0f);
}

TEST(LayoutHoleAufloesung, ReadsTheRightToLeftMode)
{
    // The mode in force before the call matters, because a failed read must leave it as it was.
    struct ArabischCase {
        std::optional<Variant> value;
        Bool16 before;
        Bool16 rightToLeft;
        std::size_t reports;
    };
    // Any number but 0 switches the mode on, and a variable never set switches it off even if it
    // was on. The unreadable one keeps True and adds a report; a text that is no truth value is
    // reported too.
    const ArabischCase cases[] = {
        {Variant::boolean(True), False, True, 0}, {Variant("true"), False, True, 0},
        {Variant(Int16(5)), False, True, 0},      {Variant(Int16(0)), True, False, 0},
        {Variant(), True, False, 0},              {std::nullopt, True, True, 1},
        {Variant("rechts"), False, False, 1},
    };
    for (const ArabischCase &c : cases) {
        const Resolution r = resolve([&](LayoutSite &site) {
            configureVariable(site, kRightToLeftTag, c.value);
            // Set inside the callback because the state must belong to the thread that resolves.
            ModuleState::current().Arabisch = c.before;
        });
        EXPECT_EQ(r.metrics.Arabisch, c.rightToLeft);
        EXPECT_EQ(r.reports.size(), c.reports);
    }
}

TEST(LayoutHoleOCXNamen, TakesTheModuleNameWithoutDirectoryAndExtension)
{
    // Both slashes end a directory, and dots in directory names don't count. Only the last
    // extension goes, so "Quenlo.Parameter.so" keeps its inner dot, while a version after ".so"
    // goes with it as a whole. The prefix is dropped only from a ".so" file and only if something
    // remains: "lib.so" gives "lib", and "library.solo" keeps its first letters. ".old" is no
    // version, so ".so" stays in that name.
    const std::pair<const char *, const char *> cases[] = {
        {"/usr/lib/x86_64-linux-gnu/QuenloParameterHandling.so", "QuenloParameterHandling"},
        {"C:\\Programme\\Quenlo\\QuenloParameterHandling.ocx", "QuenloParameterHandling"},
        {"QuenloParameterHandling", "QuenloParameterHandling"},
        {"/opt/quenlo.d/QuenloParameterHandling", "QuenloParameterHandling"},
        {"/opt/Quenlo.Parameter.so", "Quenlo.Parameter"},
        // The shared facade's file: the lib prefix and the version suffix are no part of the name.
        {"/usr/lib/x86_64-linux-gnu/libQuenloParameterHandling.so.1", "QuenloParameterHandling"},
        {"/build/src/facade/libQuenloParameterHandling.so.1.0.1", "QuenloParameterHandling"},
        {"libQuenloParameterHandling.so", "QuenloParameterHandling"},
        {"/opt/lib.so", "lib"},
        {"/opt/QuenloParameterHandling.so.old", "QuenloParameterHandling.so"},
        {"/opt/library.solo", "library"},
        {"", ""},
    };
    for (const auto &[path, name] : cases) {
        SCOPED_TRACE(path);
        LayoutSite site;
        site.module = [p = std::string(path)] { return p; };
        RecordingSink sink;
        EXPECT_EQ(HoleOCXNamen(site, sink), name);
        EXPECT_TRUE(sink.reports.empty());
    }
}

TEST(LayoutHoleOCXNamen, AFailureIsReportedAndGivesAnEmptyName)
{
    LayoutSite site;
    // The return type is spelled out because a body that only raises would be deduced as void,
    // which doesn't fit a function returning a string.
    site.module = []() -> std::string { raise(err::InvalidCall); };
    RecordingSink sink;
    EXPECT_EQ(HoleOCXNamen(site, sink), "");
    // The error stops at the sink: the caller gets an empty name and no exception.
    EXPECT_EQ(sink.reports, std::vector<std::string>{"HoleOCXNamen 5"});
}

} // namespace
} // namespace qph
