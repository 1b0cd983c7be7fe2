// PosObjekt on a small fake element: which properties it sets, in which order, with which values.
#include "automation/automation_object.h"
#include "automation/runtime_error.h"
#include "layout/mglobal_layout.h"
#include "platform/module_state.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qph {
namespace {

using Log = std::vector<std::string>;

// Its size can be read, but a write to it is only logged, so a later read still gives the
// constructor's size. The log is the element's own, which puts font and property writes into one
// sequence that a test can compare as a whole.
class FakeFont : public AutomationObject {
public:
    FakeFont(double size, Log &log) : size_(size), log_(log) {}
    std::string className() const override { return "Font"; }
    Variant get(const Member &member) override
    {
        if (member.is("Size"))
            return Variant(size_);
        return AutomationObject::get(member);
    }
    void set(const Member &member, const Variant &value) override
    {
        if (!member.is("Size"))
            AutomationObject::set(member, value);
        log_.push_back("Font.Size " + toString(value));
    }

private:
    double size_;
    Log &log_;
};

// An element with the geometry of AuftragPic; without a font size it has no "Font" at all.
class FakeElement : public AutomationObject {
public:
    FakeElement(std::string className, std::optional<double> fontSize, Int16 alignment, Log &log)
        : className_(std::move(className)), log_(log)
    {
        // Asks whether a size was given, not whether it is non-zero. Without a font, a read of
        // "Font" finds nothing in props_ either and ends in the base class; the missing-font case
        // gets its report that way.
        if (fontSize)
            font_ = std::make_shared<FakeFont>(*fontSize, log);
        props_ = {{"Height", Variant(1080.0f)}, {"Left", Variant(75.0f)},      {"Top", Variant(1470.0f)},
                  {"Width", Variant(17550.0f)}, {"Alignment", Variant(alignment)}};
    }
    std::string className() const override { return className_; }
    Variant get(const Member &member) override
    {
        if (member.is("Font") && font_)
            return Variant(ObjectRef(font_));
        if (auto it = props_.find(member.name()); it != props_.end())
            return it->second;
        return AutomationObject::get(member);
    }
    void set(const Member &member, const Variant &value) override
    {
        // Any name is accepted, so "FontClass", which is not among the start values, enters props_
        // with its first write. Names and values land in the log in call order, and a repeated
        // write would show up as a second entry.
        log_.push_back(member.name() + " " + toString(value));
        props_[member.name()] = value;
    }

private:
    std::string className_;
    std::shared_ptr<FakeFont> font_;
    std::map<std::string, Variant> props_;
    Log &log_;
};

// Keeps the procedure name and the number without its fraction, as in "PosObjekt 438", and drops
// the other texts, so expectations do not depend on their wording.
class RecordingSink : public ErrorSink {
public:
    void ReportError(double Nummer, const std::string &, const std::string &,
                     const std::string &ProzedurName) noexcept override
    {
        reports.push_back(ProzedurName + " " + std::to_string(static_cast<long>(Nummer)));
    }
    Log reports;
};

// Writes the module-wide state that is in force while PosObjekt runs. It stays set until the next
// call, so each test calls this before PosObjekt. The horizontal factor is the screen width over
// the design width, 800 / 1280 = 0.625 and 1024 / 1280 = 0.8; a width other than 800 and 1024 gets
// factors of 1.
void useMetrics(Int16 screenWidth, float twipsProPixel, Bool16 rightToLeft)
{
    ModuleState &m = ModuleState::current();
    m.Aufloesung = screenWidth;
    m.FaktorX = screenWidth == 800 ? 0.625f : screenWidth == 1024 ? 0.8f : 1.0f;
    m.FaktorY = screenWidth == 800 ? 0.5859375f : screenWidth == 1024 ? 0.75f : 1.0f;
    m.TwipsProPixelX = m.TwipsProPixelY = twipsProPixel;
    m.Arabisch = rightToLeft;
}

// One call and the writes and reports expected from it, in order. A geometry argument of 0 asks
// for the element's own value to be scaled, while another number is written as it is.
// twipsProPixel stands last because it has a default, which lets rows leave it out.
struct Case {
    const char *what;
    Int16 screenWidth;
    const char *className;
    std::optional<double> fontSize;
    Bool16 fitFont;
    float height, left, top, width;
    Log sets;
    Log reports;
    float twipsProPixel = 15;
};

// At 1024, Top is 1470 * 0.75 = 1102.5 twips, or 73.5 pixels of 15, cut to 73 and written as 1095.
// Fonts follow the vertical factor: 18 * 0.75 = 13.5 gives 13, and at 800, 12 * 0.5859375 is about
// 7.03, which the minimum lifts to 8. In the last row Height fits a divisor of 12 * 12 / 15 = 9.6:
// 810 / 9.6 = 84.375, cut to 84 pixels of 12 twips, is 1008.
const Case kCases[] = {
    {"design width: font class rounded to nearest, no minimum, no geometry", 1280, "VWSIndex", 6, True, 0, 0, 0, 0,
     {"FontClass LSU6"}, {}},
    {"design width: 21.75 points rounds to 22", 1280, "VWSIndex", 21.75, True, 0, 0, 0, 0, {"FontClass LSU22"}, {}},
    {"1024: scaled font and geometry down to whole pixels", 1024, "VWSIndex", 21.75, True, 0, 0, 0, 0,
     {"FontClass LSU16", "Height 810", "Left 60", "Top 1095", "Width 14040"}, {}},
    {"800: a scaled font below the minimum is raised to it", 800, "VWSIndex", 12, True, 0, 0, 0, 0,
     {"FontClass LSU8", "Height 630", "Left 45", "Top 855", "Width 10965"}, {}},
    {"800: the small design font", 800, "VWSIndex", 18, True, 0, 0, 0, 0,
     {"FontClass LSU10", "Height 630", "Left 45", "Top 855", "Width 10965"}, {}},
    {"class name in any letter case", 1024, "vwsIndex", 18, True, 0, 0, 0, 0,
     {"FontClass LSU13", "Height 810", "Left 60", "Top 1095", "Width 14040"}, {}},
    {"another element gets its font size set", 1024, "VWSKey", 18, True, 0, 0, 0, 0,
     {"Font.Size 13", "Height 810", "Left 60", "Top 1095", "Width 14040"}, {}},
    {"only True (-1) switches the font handling on", 1024, "VWSIndex", 18, 1, 0, 0, 0, 0,
     {"Height 810", "Left 60", "Top 1095", "Width 14040"}, {}},
    {"non-zero arguments are set unchanged, zeros scaled", 1024, "VWSPicBox", std::nullopt, False, 500, 0, 7.5f, 0,
     {"Height 500", "Left 60", "Top 7.5", "Width 14040"}, {}},
    {"non-zero arguments are set at the design width too", 1280, "VWSPicBox", std::nullopt, False, 0, 33, 0, 0,
     {"Left 33"}, {}},
    {"a missing font is reported once and geometry goes on", 1024, "VWSIndex", std::nullopt, True, 0, 0, 0, 0,
     {"Height 810", "Left 60", "Top 1095", "Width 14040"}, {"PosObjekt 438"}},
    {"the pixel divisor follows the screen's twips per pixel", 1024, "VWSPicBox", std::nullopt, False, 0, 0, 0, 0,
     {"Height 1008", "Left 72", "Top 1368", "Width 17544"}, {}, 12},
};

TEST(LayoutPosObjekt, SetsFontAndGeometryByTheRule)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        useMetrics(c.screenWidth, c.twipsProPixel, False);
        Log sets;
        RecordingSink sink;
        // The element and its font hold a reference to sets, so the log is declared first and
        // outlives them. A new one for each case keeps writes from carrying over.
        ObjectRef element = std::make_shared<FakeElement>(c.className, c.fontSize, 0, sets);
        // The trailing numbers are the minimum font size 8, the design width 1280 and the design
        // twips 15 for both axes. Only the screen's twips vary by case, through useMetrics.
        PosObjekt(sink, element, c.height, c.left, c.top, c.width, c.fitFont, 8, 1280, 15, 15, False);
        EXPECT_EQ(sets, c.sets);
        EXPECT_EQ(sink.reports, c.reports);
    }
}

TEST(LayoutPosObjekt, RightToLeftMirrorsOnlyAlignmentsZeroToTwo)
{
    struct Mirror {
        Int16 alignment;
        Bool16 rightToLeft;
        Bool16 fixedAlignment;
        Log sets;
    };
    // A mirrored alignment is the old one plus 3. Since 3 and 5 stay as they are, an element
    // already mirrored is not shifted again. The last row passes 1 as the fixed flag and it still
    // holds the alignment, unlike the font switch, which takes only -1.
    const Mirror cases[] = {
        {0, True, False, {"FontClass LSU18", "Alignment 3"}},
        {1, True, False, {"FontClass LSU18", "Alignment 4"}},
        {2, True, False, {"FontClass LSU18", "Alignment 5"}},
        {3, True, False, {"FontClass LSU18"}},
        {5, True, False, {"FontClass LSU18"}},
        {0, False, False, {"FontClass LSU18"}},
        {0, True, True, {"FontClass LSU18"}},
        {1, True, 1, {"FontClass LSU18"}},
    };
    for (const Mirror &c : cases) {
        SCOPED_TRACE(testing::Message() << "alignment " << c.alignment << " Arabisch " << c.rightToLeft
                                        << " AusrichtungFest " << c.fixedAlignment);
        useMetrics(1280, 15, c.rightToLeft);
        Log sets;
        RecordingSink sink;
        ObjectRef element = std::make_shared<FakeElement>("VWSIndex", 18, c.alignment, sets);
        // At the design width with zero geometry arguments nothing is scaled, which leaves the
        // font class and, where it is mirrored, the alignment as the only writes.
        PosObjekt(sink, element, 0, 0, 0, 0, True, 8, 1280, 15, 15, c.fixedAlignment);
        EXPECT_EQ(sets, c.sets);
        EXPECT_TRUE(sink.reports.empty());
    }
    useMetrics(1280, 15, False);
}

TEST(LayoutPosObjekt, NothingAndZeroDivisorsAreReportedNotThrown)
{
    // The width has to differ from 1280 here: at the design width zero arguments cause no scaling,
    // and neither call below would reach the geometry it expects to fail.
    useMetrics(1024, 15, False);
    RecordingSink sink;
    PosObjekt(sink, ObjectRef{}, 0, 0, 0, 0, False, 8, 1280, 15, 15, False);
    // One report for each of the four geometry properties shows that a failure does not end the
    // procedure. The font handling is off and adds none.
    EXPECT_EQ(sink.reports, (Log{"PosObjekt 91", "PosObjekt 91", "PosObjekt 91", "PosObjekt 91"}));

    // A design twips of 0 makes the divisors fail; each scaled property is reported and left alone.
    Log sets;
    RecordingSink zero;
    ObjectRef element = std::make_shared<FakeElement>("VWSPicBox", std::nullopt, 0, sets);
    PosObjekt(zero, element, 0, 0, 0, 0, False, 8, 1280, 0, 0, False);
    // Six reports fit two failing divisors, one per axis, followed by the four properties that
    // need them.
    EXPECT_EQ(zero.reports, (Log{"PosObjekt 11", "PosObjekt 11", "PosObjekt 11", "PosObjekt 11", "PosObjekt 11",
                                 "PosObjekt 11"}));
    EXPECT_TRUE(sets.empty());
    // Puts back the design width and left-to-right order, so the altered metrics do not stay
    // behind in the shared state.
    useMetrics(1280, 15, False);
}

} // namespace
} // namespace qph
