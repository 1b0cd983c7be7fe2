// The elements the control asks the kit for: order, kind, nesting, design geometry, visibility,
// fonts and the timer's period.
#include "control/parameter_h.h"
#include "support/fake_site.h"
#include "support/fresh_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qph {
namespace {

// Carries nothing but the display name of the design it was made from, handed back as its class
// name. That lets a test tell which design ended up in which field of the control's state.
class Dummy final : public AutomationObject {
public:
    explicit Dummy(std::string name) : name_(std::move(name)) {}
    std::string className() const override { return name_; }

private:
    std::string name_;
};

// One row of the expected layout. An empty container means the element has no parent among the
// others, and a row's position in the table is its position in the order of creation.
struct Expected {
    const char *name;
    const char *progId;
    const char *container;
    // Compared only when the design itself says it has a geometry, so the empty braces in the
    // table stand for no claim about place or size.
    Geometry geometry;
    bool visible;
    // Also selects the expected typeface and weight in the test below.
    double fontSize; // 0: no font
};

constexpr const char *PicBox = "VisiWinStudioLib.VWSPicBox";
constexpr const char *Index = "VWSLanguageLib.VWSIndex";
constexpr const char *Key = "VisiWinStudioLib.VWSKey";

// The measures fit together: the five LogText lines start at 30 and are 450 high, so they end at
// 30 + 5 * 450 = 2280, which leaves 30 of LogPic's 2310 below them. In the same way 30 + 450 + 570
// + 30 gives the 1080 of AuftragPic, ApparatPic and StatusPic. Change one number and its
// neighbours usually have to follow. Inserting or moving a row also shifts the fixed indexes 11
// and 25 used in the test.
const Expected kLayout[] = {
    {"LogScrollBar", "QuenloScrollBar.ScrollBar", "", {16800, 5190, 825, 2310}, false, 0},
    {"LogPic", PicBox, "", {75, 5190, 16665, 2310}, false, 0},
    {"LogText(1)", Index, "LogPic", {30, 30, 16605, 450}, true, 18},
    {"LogText(2)", Index, "LogPic", {30, 480, 16605, 450}, true, 18},
    {"LogText(3)", Index, "LogPic", {30, 930, 16605, 450}, true, 18},
    {"LogText(4)", Index, "LogPic", {30, 1380, 16605, 450}, true, 18},
    {"LogText(5)", Index, "LogPic", {30, 1830, 16605, 450}, true, 18},
    {"AuftragPic", PicBox, "", {75, 1470, 17550, 1080}, true, 0},
    {"Auftrag", Index, "AuftragPic", {30, 480, 17490, 570}, true, 21.75},
    {"AuftragBeschr", Index, "AuftragPic", {30, 30, 17490, 450}, true, 18},
    {"Antwort1", Key, "", {16275, 7800, 1350, 1350}, false, 54.75},
    {"Timer", "Timer", "", {}, false, 0},
    {"ServicePic", PicBox, "", {2205, 75, 1350, 1350}, false, 0},
    {"ServiceSym", "Image", "ServicePic", {}, true, 0},
    {"MaschinenPic", PicBox, "", {75, 75, 2085, 1350}, true, 0},
    {"MaschinenSym", "Image", "MaschinenPic", {}, true, 0},
    {"Antwort1Beschr", Index, "", {75, 7800, 16125, 1350}, false, 21.75},
    {"Antwort2Beschr", Index, "", {75, 9225, 16125, 1350}, false, 21.75},
    {"Antwort2", Key, "", {16275, 9225, 1350, 1350}, false, 54.75},
    {"ApparatPic", PicBox, "", {75, 2640, 17550, 1080}, true, 0},
    {"Apparat", Index, "ApparatPic", {30, 480, 17490, 570}, true, 21.75},
    {"ApparatBeschr", Index, "ApparatPic", {30, 30, 17490, 450}, true, 18},
    {"StatusPic", PicBox, "", {75, 3810, 17550, 1080}, true, 0},
    {"Status", Index, "StatusPic", {30, 480, 17490, 570}, true, 21.75},
    {"StatusBeschr", Index, "StatusPic", {30, 30, 17490, 450}, true, 18},
    {"VWSLanguage", "VWSLanguageLib.VWSLangSelect", "", {}, false, 0},
};

TEST(LayoutElements, CreatesTheDesignLayoutInItsOrder)
{
    qph::test::onFreshThread([] {
        test::FakeSite site;
        std::vector<ElementDesign> designs;
        // Has to be set before the control is built, because the constructor is what asks the site
        // for the elements. Each design is copied, so it can be examined after the call has ended.
        site.onCreateElement = [&](const ElementDesign &design) {
            designs.push_back(design);
            return std::make_shared<Dummy>(design.displayName());
        };
        ParameterH control(site);

        // Fatal on a mismatch, since the loop takes its index from the designs and would read past
        // the end of the table if there were more of them than rows.
        ASSERT_EQ(designs.size(), std::size(kLayout));
        for (std::size_t i = 0; i < designs.size(); ++i) {
            const ElementDesign &s = designs[i];
            const Expected &e = kLayout[i];
            SCOPED_TRACE(e.name);
            EXPECT_EQ(s.displayName(), e.name);
            EXPECT_EQ(s.progId, e.progId);
            EXPECT_EQ(s.container, e.container);
            EXPECT_EQ(s.visible, e.visible);
            if (s.hasGeometry) {
                EXPECT_EQ(s.geometry.left, e.geometry.left);
                EXPECT_EQ(s.geometry.top, e.geometry.top);
                EXPECT_EQ(s.geometry.width, e.geometry.width);
                EXPECT_EQ(s.geometry.height, e.geometry.height);
            }
            // A design without a font is expected to report size 0, so this line also proves that
            // no font was set.
            EXPECT_EQ(s.font.size, e.fontSize);
            // Size 54.75 marks the two answer keys, which use Arial at normal weight; other sizes
            // above 0 are the bold text font. Comparing doubles exactly works here because both
            // sides are the same table literal.
            if (e.fontSize == 54.75) {
                EXPECT_EQ(s.font.name, "Arial");
                EXPECT_EQ(s.font.weight, 400);
            } else if (e.fontSize != 0) {
                EXPECT_EQ(s.font.name, "Lucida Sans Unicode");
                EXPECT_EQ(s.font.weight, 700);
                EXPECT_TRUE(s.font.bold);
            }
            // Only these five elements may carry an event handler. The comparison works both ways:
            // a missing handler fails, and so does one on any other element.
            const bool raises = s.name == "LogScrollBar" || s.name == "Antwort1" || s.name == "Antwort2" ||
                                s.name == "Timer" || s.name == "VWSLanguage";
            EXPECT_EQ(static_cast<bool>(s.event), raises);
        }
        // Row 11 is the timer and row 25 the language selector, counted from 0.
        EXPECT_EQ(designs[11].timerInterval, 500);
        EXPECT_FALSE(designs[11].hasGeometry);
        EXPECT_FALSE(designs[25].hasGeometry);

        // The array index is the number in the element's name, not its place in the layout:
        // LogText[3] is the design in row 4.
        EXPECT_EQ(control.state().LogText[3]->className(), "LogText(3)");
        EXPECT_EQ(control.state().StatusBeschr->className(), "StatusBeschr");
        EXPECT_EQ(control.state().VWSLanguage->className(), "VWSLanguage");
    });
}

TEST(LayoutElements, AnElementTheKitCannotCreateLeavesTheOthers)
{
    qph::test::onFreshThread([] {
        test::FakeSite site;
        site.onCreateElement = [](const ElementDesign &design) -> ObjectRef {
            // Compares the whole name, so AuftragPic and AuftragBeschr are still created.
            if (design.name == "Auftrag")
                raise(err::CantCreateObject);
            return std::make_shared<Dummy>(design.displayName());
        };
        ParameterH control(site);
        EXPECT_EQ(control.state().Auftrag, nullptr);
        // AuftragBeschr comes straight after the failing element and VWSLanguage is the last of
        // all, so creation went on to the end.
        ASSERT_NE(control.state().AuftragBeschr, nullptr);
        ASSERT_NE(control.state().VWSLanguage, nullptr);
        // The failure does not leave the constructor; it is noted once, with the element's name in
        // the text.
        ASSERT_EQ(site.fallbacks.size(), 1u);
        EXPECT_NE(site.fallbacks[0].find("Auftrag"), std::string::npos);
    });
}

} // namespace
} // namespace qph
