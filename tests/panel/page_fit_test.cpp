// Which pages a panel offers at its width, and how a page larger than its room is told.
#include "page_fit.h"

#include <gtest/gtest.h>

using qph::runtime::Page;
using qph::runtime::Project;

namespace {

// Feeds hand-built pages and sizes to offeredAt, offeredPages and excessText and compares the
// results with expected values, without opening a window.
Page formPage(int designWidth) { return Page{"form", {}, "/plant/pages/form.ui", designWidth}; }
Page slotPage() { return Page{"slots", {{1}}, "", 0}; }

TEST(PageFit, APageIsOfferedWhereItsControlsFitAcross)
{
    struct Case {
        Page page;
        int screen;
        bool offered;
    } const cases[] = {
        {slotPage(), 800, true},       // slots take the screen's own width
        {formPage(0), 800, true},       // a form of the project's width
        {formPage(800), 800, true},     {formPage(800), 1280, true},
        {formPage(1024), 800, false},   {formPage(1024), 1024, true},
        {formPage(1280), 1024, false},  {formPage(1280), 1280, true},
    };
    // One loop runs every row, so the message carries the page's name and both widths to tell
    // which row failed.
    for (const Case &c : cases)
        EXPECT_EQ(offeredAt(c.page, c.screen), c.offered) << c.page.name << " " << c.page.designWidth << " at " << c.screen;
}

TEST(PageFit, AProjectOfPagesForWiderScreensOnlyStillOffersThemAll)
{
    Project project;
    project.pages = {formPage(1280), slotPage(), formPage(1024)};
    // The result holds indices into project.pages, not pages: at 800 both forms are too wide,
    // which leaves the slot page at index 1.
    EXPECT_EQ(offeredPages(project, 800), (std::vector<std::size_t>{1}));
    EXPECT_EQ(offeredPages(project, 1024), (std::vector<std::size_t>{1, 2}));
    project.pages = {formPage(1280), formPage(1024)};
    // Neither form fits 800, yet both indices are expected: the width filter gives way when it
    // would leave nothing.
    EXPECT_EQ(offeredPages(project, 800), (std::vector<std::size_t>{0, 1}));
}

TEST(PageFit, TheExcessNamesTheSizeAndEachDirectionItExceeds)
{
    // Only a direction that exceeds is named: 848 - 554 = 294 taller, while 747 fits in 800. An
    // exact fit gives empty text, as does a default QSize, which is -1 x -1.
    struct Case {
        QSize page, room;
        const char *text;
    } const cases[] = {
        {{747, 848}, {800, 554}, "747 x 848 pixels, 294 pixels taller than"},
        {{1490, 426}, {1280, 978}, "1490 x 426 pixels, 210 pixels wider than"},
        {{1490, 1000}, {1280, 978}, "1490 x 1000 pixels, 210 pixels wider and 22 pixels taller than"},
        {{1280, 978}, {1280, 978}, ""},
        {{}, {800, 554}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(excessText(c.page, c.room).toStdString(), c.text);
}

} // namespace
