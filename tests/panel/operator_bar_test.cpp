/*
 * Drives a whole panel on the demo plant and compares what its bar and the marks over its controls
 * show with a table of expected texts per language. Each test builds a Panel, changes language,
 * page or running state through it, then reads widgets by object name or samples pixels from a
 * grabbed picture. A test that needs other texts edits a DemoCopy first, because Panel loads the
 * project folder in its constructor. Slots are read again after a page opens, since their controls
 * may be new.
 */
#include "panel_fixture.h"
#include "stopped_mark.h"

#include "ports/qt/qt_site.h"

#include <QImage>

namespace {

// Passes red 231 to 255, green 166 to 214 and blue 0 to 49. So (255, 190, 0) is amber, while white
// fails because its green is 65 away from 190.
bool isAmber(QRgb colour) { return qRed(colour) > 230 && qAbs(qGreen(colour) - 190) < 25 && qBlue(colour) < 50; }

// One amber pixel is enough, so a false result means that no pixel of the image matched; an image
// without pixels also gives false.
bool hasAmber(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isAmber(image.pixel(x, y)))
                return true;
    return false;
}

// What the operator reads on the bar in each of the demo's languages, and which way it reads; a
// name inside a right-to-left text is isolated, so that it reads as written.
struct Language {
    const char *code;
    const char *name, *stop, *start, *stopped, *pageLarger;
    // Must agree with the direction the runtime takes for this language: chooseLanguage compares
    // the two to decide whether to wait for the page to open again.
    bool rightToLeft;
};
// German stands first because the demo starts in it. In one pass over the table only the step from
// "en" to "ar" turns the reading direction.
const Language kDemoLanguages[] = {
    {"de", "Demoanlage", "Stopp", "Start", "Angehalten",
     "Seite „M1 + M2“ ist größer als der Bildschirm: Seite ziehen, um den Rest zu sehen.", false},
    {"en", "Demo plant", "Stop", "Start", "Stopped",
     "Page \"M1 + M2\" is larger than the screen: drag the page to see the rest.", false},
    {"ar", "المصنع التجريبي", "إيقاف", "تشغيل", "متوقف", "الصفحة «\u2068M1 + M2\u2069» أكبر من الشاشة: اسحب الصفحة لرؤية الباقي.",
     true},
};

TEST(OperatorBar, ItsTextsAndReadingDirectionFollowTheOperatorsLanguage)
{
    Panel panel(1024);
    ASSERT_EQ(panel.runtime->language(), "de");
    for (const Language &language : kDemoLanguages) {
        SCOPED_TRACE(language.code);
        panel.chooseLanguage(language.code, language.rightToLeft);
        EXPECT_EQ(panel.text("ProjectName"), QString::fromUtf8(language.name));
        EXPECT_TRUE(panel.window->windowTitle().endsWith(QString::fromUtf8(language.name)));
        EXPECT_EQ(panel.child<QComboBox>("LanguageChoice").currentData().toString(), QLatin1String(language.code));
        auto &key = panel.child<QAbstractButton>("StartStop");
        EXPECT_EQ(key.text(), QString::fromUtf8(language.stop));

        // Mirrored: the project's name at the reading start, the key at its end.
        EXPECT_EQ(panel.bar().layoutDirection(), language.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        // Both left edges are taken in the bar's own coordinates, so they compare directly even if
        // the widgets have different parents.
        const int nameAt = panel.child("ProjectName").mapTo(&panel.bar(), QPoint(0, 0)).x();
        const int keyAt = key.mapTo(&panel.bar(), QPoint(0, 0)).x();
        // With the name at 10 and the key at 900 the comparison is false, as left-to-right needs;
        // mirrored, the name has the larger x and it is true.
        EXPECT_EQ(nameAt > keyAt, language.rightToLeft) << "name at " << nameAt << ", key at " << keyAt;

        panel.window->setStarted(false);
        EXPECT_EQ(key.text(), QString::fromUtf8(language.start));
        EXPECT_EQ(panel.text("StoppedState"), QString::fromUtf8(language.stopped));
        for (const auto &slot : panel.window->slotList()) {
            const StoppedMark *mark = StoppedMark::over(slot.site->widget());
            // A missing mark counts as an empty text, which fails the comparison instead of
            // dereferencing null.
            EXPECT_EQ(mark ? mark->text() : QString(), QString::fromUtf8(language.stopped));
        }
        // The next language's round expects the stop text first, so the panel must be running
        // again by then.
        panel.window->setStarted(true);
        EXPECT_EQ(key.text(), QString::fromUtf8(language.stop));
    }
}

TEST(OperatorBar, TheNoteOverAPageLargerThanTheScreenFollowsTheOperatorsLanguage)
{
    // Page "M1 + M2" is taller than the 800 x 600 screen.
    Panel panel(800, 1);
    // A hidden label can hold the right text too, so the note must be on view before its wording
    // means anything.
    ASSERT_TRUE(panel.child("PageNote").isVisible());
    for (const Language &language : kDemoLanguages) {
        SCOPED_TRACE(language.code);
        panel.chooseLanguage(language.code, language.rightToLeft);
        EXPECT_EQ(panel.text("PageNote"), QString::fromUtf8(language.pageLarger));
    }
}

TEST(OperatorBar, ATableWithoutThePanelsTextsShowsThemInEnglishAndTheProjectFilesName)
{
    // The demo, its text table without the rows of the panel and the project.
    DemoCopy project;
    project.editTexts([](const std::string &id, const std::string &row) {
        // Searching backwards from position 0 can match only at the start: "@Panel.Stop" gives 0
        // and is dropped, "@Language.Name" gives npos and stays.
        const bool panels = id.rfind("@Panel.", 0) == 0 || id.rfind("@Project.", 0) == 0;
        // The optional is spelled out so that both branches share a type; an empty one makes
        // editTexts drop the row.
        return panels ? std::nullopt : std::optional<std::string>(row);
    });

    Panel panel(1024, 0, project.folder.str());
    EXPECT_EQ(panel.text("ProjectName"), QLatin1String("Demo plant"));
    panel.window->setStarted(false);
    EXPECT_EQ(panel.child<QAbstractButton>("StartStop").text(), QLatin1String("Start"));
    EXPECT_EQ(panel.text("StoppedState"), QLatin1String("Stopped"));
    panel.window->setStarted(true);
    EXPECT_EQ(panel.child<QAbstractButton>("StartStop").text(), QLatin1String("Stop"));
}

TEST(OperatorBar, EverythingOnItIsLargeEnoughToTouchAndOnTheScreenAtEveryWidth)
{
    // These are the widths screenHeight pairs with 600, 768 and 1024; it gives any other width
    // 1024 too.
    for (const int width : {800, 1024, 1280}) {
        Panel panel(width);
        for (const Language &language : kDemoLanguages) {
            panel.chooseLanguage(language.code, language.rightToLeft);
            // Stopped comes last, so each later language is chosen while the panel is stopped and
            // both states are measured in it.
            for (const bool started : {true, false}) {
                SCOPED_TRACE(testing::Message() << width << " pixels, " << language.code << (started ? "" : ", stopped"));
                panel.window->setStarted(started);
                // Pending layout work has to run before the bar's geometry is measured.
                QApplication::processEvents();
                expectUsableBar(panel, width);
            }
        }
    }
}

TEST(OperatorBar, LongNamesAndTextsAreCutShortRatherThanPushingTheKeyOffTheScreen)
{
    const std::string longText(70, 'W');
    DemoCopy project;
    project.editTexts([&](const std::string &id, const std::string &row) {
        const bool long_ = id == "@Project.Name" || id == "@Language.Name" || id == "@Panel.Stop" ||
                           id == "@Panel.Start" || id == "@Panel.Stopped";
        // The row becomes the identifier and the same text in three columns, so the language in
        // force makes no difference. The text has no comma or quote that would need escaping.
        return std::optional<std::string>(long_ ? id + "," + longText + "," + longText + "," + longText : row);
    });
    project.replaceInProjectFile("name = \"Line\"", "name = \"" + longText + "\"");

    Panel panel(800, 0, project.folder.str());
    // Shows that the edited project is the one loaded; otherwise the bar would be measured with
    // short names and prove nothing.
    ASSERT_EQ(panel.child<QComboBox>("PageChoice").itemText(0), QString::fromStdString(longText));
    for (const bool started : {true, false}) {
        SCOPED_TRACE(started ? "running" : "stopped");
        panel.window->setStarted(started);
        QApplication::processEvents();
        // Also checks that the window is still 800 x 600, which a text forcing the bar wider would
        // break.
        expectUsableBar(panel, 800);
        // Whole where the operator can ask for it.
        EXPECT_EQ(panel.child("ProjectName").toolTip(), QString::fromStdString(longText));
        // Holds in both states because the stop and start texts were replaced by the same string.
        EXPECT_EQ(panel.child("StartStop").toolTip(), QString::fromStdString(longText));
    }
}

TEST(StoppedControl, IsMarkedOverItsPlaceOnThePageAndOnTheBar)
{
    Panel panel(1024, 1); // "M1 + M2": the two controls of a form
    // The loops below would pass without checking anything on an empty slot list, so the count is
    // fixed first.
    ASSERT_EQ(panel.window->slotList().size(), 2u);
    auto &key = panel.child<QAbstractButton>("StartStop");
    // Taken while running, this shows that amber on the key later comes from stopping.
    const QImage runningKey = key.grab().toImage();
    EXPECT_FALSE(hasAmber(runningKey));

    // The left edge of each control, half-way down: the mark's frame when stopped.
    auto edgeColours = [&] {
        const QImage shown = panel.window->grab().toImage();
        std::vector<QRgb> colours;
        for (const auto &slot : panel.window->slotList()) {
            QWidget *control = slot.site->widget();
            // The point lies 2 pixels in from the left edge, mapped to the window because the
            // picture is of the whole window. Widget and picture coordinates agree at a device
            // pixel ratio of 1.
            colours.push_back(shown.pixel(control->mapTo(panel.window.operator->(), QPoint(2, control->height() / 2))));
        }
        return colours;
    };
    auto expectMarked = [&](const QString &text) {
        for (const auto &slot : panel.window->slotList()) {
            QWidget *control = slot.site->widget();
            const StoppedMark *mark = StoppedMark::over(control);
            // A failed assertion leaves only this lambda; the test itself goes on.
            ASSERT_TRUE(mark && mark->isVisible());
            EXPECT_EQ(mark->geometry(), control->rect());
            EXPECT_EQ(mark->text(), text);
            // A press meant for the control still reaches it.
            EXPECT_NE(panel.window->childAt(control->mapTo(panel.window.operator->(), control->rect().center())), mark);
        }
        for (const QRgb colour : edgeColours())
            EXPECT_TRUE(isAmber(colour)) << std::hex << colour;
        EXPECT_TRUE(key.isChecked());
        EXPECT_TRUE(hasAmber(key.grab().toImage()));
        EXPECT_TRUE(panel.child("StoppedState").isVisible());
    };

    key.click(); // as the operator stops the page
    QApplication::processEvents();
    expectMarked(QStringLiteral("Angehalten"));
    // English reads the same way as German, so no page opens and the existing marks must change
    // their text at once.
    panel.window->selectLanguage(QStringLiteral("en"));
    expectMarked(QStringLiteral("Stopped"));
    // A change of reading direction and a change of page make new controls: they are stopped and
    // marked as the ones before.
    panel.reopening([&] { panel.window->selectLanguage(QStringLiteral("ar")); });
    expectMarked(QString::fromUtf8("متوقف"));
    panel.reopening([&] { panel.window->openPage(0); });
    // Page 0 holds one control, so the count proves that the page really changed before its mark
    // is checked.
    ASSERT_EQ(panel.window->slotList().size(), 1u);
    expectMarked(QString::fromUtf8("متوقف"));

    key.click();
    QApplication::processEvents();
    for (const auto &slot : panel.window->slotList()) {
        const StoppedMark *mark = StoppedMark::over(slot.site->widget());
        // Starting is expected to hide the mark, not remove it, so a null mark fails as well.
        EXPECT_TRUE(mark && !mark->isVisible()) << "no mark, or a mark still shown";
    }
    for (const QRgb colour : edgeColours())
        EXPECT_FALSE(isAmber(colour)) << std::hex << colour;
    EXPECT_FALSE(key.isChecked());
    EXPECT_FALSE(hasAmber(key.grab().toImage()));
    EXPECT_FALSE(panel.child("StoppedState").isVisible());
}

} // namespace
