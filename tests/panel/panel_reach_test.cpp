// The demo plant's pages on the operator panel at every width class and in a right-to-left
// language: every answer key and the log's scroll bar of every control lies on the screen, inside
// the visible page area once the page is scrolled to it. With QPH_SNAPSHOT_FOLDER set, each case
// writes a picture of its busiest page there (scripts/snapshots.sh makes the README's).
#include "event_log.h"
#include "machine_simulator.h"
#include "page_fit.h"
#include "platform/module_state.h"
#include "panel_window.h"
#include "runtime/hmi_runtime.h"
#include "runtime/runtime_services.h"
#include "runtime_temp_dir.h"

#include "ports/qt/qt_site.h"
#include "protocol/handshake.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace qph;

namespace {

struct Screen {
    int width;
    const char *language;
};

void PrintTo(const Screen &screen, std::ostream *os) { *os << screen.width << " pixels, " << screen.language; }

std::string nameOf(const ::testing::TestParamInfo<Screen> &info)
{
    return std::to_string(info.param.width) + "_" + info.param.language;
}

// Runs the event loop until `done` holds or the time is up; whether it holds.
template <typename Condition>
bool waitFor(Condition done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QTest::qWait(20);
    return done();
}

// The demo plant at one screen width and language, with its runtime and no controllers, and
// fresh module-wide state, so that no case's controls reach another's runtime.
class DemoOnScreen {
protected:
    DemoOnScreen(int width, const char *language)
    {
        ModuleState::current() = ModuleState{};
        auto project = runtime::Project::load(QPH_DEMO_BUILT);
        project.runFolder = run.str();
        project.screenWidth = width;
        project.language = language;
        demo.emplace(std::move(project), runtime::HmiRuntime::Options::quiet());
        services.emplace(*demo);
    }
    ~DemoOnScreen() { ModuleState::current() = ModuleState{}; }
    // Every machine asks for both answers, so that both keys of every control show.
    void askForBothAnswers()
    {
        for (const char *m : {"M1", "M2", "M3"}) {
            demo->tags().write(word(m, "bits_vs"), Variant(Int16(8 | 32)));
            demo->tags().write(word(m, "bits_zs"), Variant(Int16(0)));
            demo->tags().write(word(m, "button1"), Variant(Int16(1)));
            demo->tags().write(word(m, "button2"), Variant(Int16(1)));
        }
    }
    static std::string word(const std::string &machine, const std::string &name)
    {
        return qph::protocol::HandshakeName(machine, "_mw_ph_" + name + ">");
    }
    // Opens page `index` and waits until it is complete.
    static bool open(PanelWindow &panel, std::size_t index)
    {
        const int before = panel.openings();
        panel.openPage(index);
        return waitFor([&] { return panel.openings() != before; });
    }

    TempDir run;
    std::optional<runtime::HmiRuntime> demo;
    std::optional<runtime::RuntimeServices> services;
};

class PanelReach : public DemoOnScreen, public ::testing::TestWithParam<Screen> {
protected:
    PanelReach() : DemoOnScreen(GetParam().width, GetParam().language) {}
};

TEST_P(PanelReach, EveryKeyAndLogScrollBarOfEveryPageCanBeBroughtIntoView)
{
    const int width = GetParam().width;
    EventLog events;
    PanelWindow panel(*services, width);
    panel.show();
    {
        // The machines run a while, so that the logs have rows to scroll, then hold still.
        MachineSimulator machines(*demo, events, 20);
        machines.start();
        QTest::qWait(1500);
    }
    askForBothAnswers();
    const auto pages = offeredPages(demo->project(), width);
    ASSERT_FALSE(pages.empty());
    const QSize screen = screenOf(width);
    auto *scroll = panel.findChild<QScrollArea *>(QStringLiteral("PageScroll"));
    ASSERT_NE(scroll, nullptr);
    std::size_t busiest = pages.front();
    for (std::size_t index : pages) {
        ASSERT_TRUE(open(panel, index)) << "page " << index;
        const std::string page = demo->project().pages[index].name;
        ASSERT_EQ(panel.size(), screen) << page << ": the window is not the screen";
        // The demo's pages are laid out to fit across every screen; only down may they scroll.
        EXPECT_LE(panel.page()->width(), scroll->viewport()->width()) << page;
        ASSERT_FALSE(panel.slotList().empty()) << page;
        if (panel.slotList().size() > 1)
            busiest = index;
        for (const auto &slot : panel.slotList()) {
            for (const char *name : {"Antwort1", "Antwort2", "LogScrollBar"}) {
                QWidget *element = slot.site->elementWidget(name);
                ASSERT_NE(element, nullptr) << name;
                ASSERT_TRUE(waitFor([&] { return element->isVisible(); }))
                    << page << ", machine " << slot.machine << ": " << name << " does not show";
                scroll->ensureWidgetVisible(element, 0, 0);
                QWidget *viewport = scroll->viewport();
                const QRect seen(viewport->mapTo(&panel, QPoint(0, 0)), viewport->size());
                const QRect at(element->mapTo(&panel, QPoint(0, 0)), element->size());
                EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(seen)) << page;
                EXPECT_TRUE(seen.contains(at))
                    << page << ", machine " << slot.machine << ": " << name << " at " << at.x() << "," << at.y()
                    << " " << at.width() << "x" << at.height() << " outside the visible " << seen.width() << "x"
                    << seen.height() << " at " << seen.x() << "," << seen.y();
            }
        }
    }
    if (const QString folder = qEnvironmentVariable("QPH_SNAPSHOT_FOLDER"); !folder.isEmpty()) {
        ASSERT_TRUE(open(panel, busiest));
        QTest::qWait(500);
        const QString language = QString::fromLatin1(GetParam().language);
        const QString file = QStringLiteral("%1/panel-%2%3.png")
                                 .arg(folder)
                                 .arg(width)
                                 .arg(language == QLatin1String("de") ? QString() : QLatin1Char('-') + language);
        EXPECT_TRUE(panel.grab().toImage().save(file)) << file.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Demo, PanelReach,
                         ::testing::Values(Screen{800, "de"}, Screen{1024, "de"}, Screen{1280, "de"}, Screen{800, "ar"},
                                           Screen{1024, "ar"}, Screen{1280, "ar"}),
                         nameOf);

// Each press comes long after the last, so that none is taken for a double click.
constexpr int kPressesApart = 1000;

// A finger's drag from `at` on `widget`: `steps` moves of `dy` pixels down each.
void drag(QWidget *widget, QPoint at, int steps, int dy)
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at, kPressesApart);
    for (int step = 0; step < steps; ++step) {
        at.ry() += dy;
        QTest::mouseMove(widget, at, 20);
        QTest::qWait(20); // a scroller moves the page on its own timer
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at, 10);
}

// On a page that scrolls, the operator's finger both presses keys and drags the page: a tap on a
// key answers the machine, a drag that starts on the key scrolls the page and answers nothing.
class PanelOnSmallScreen : public DemoOnScreen, public ::testing::Test {
protected:
    PanelOnSmallScreen() : DemoOnScreen(800, "de") {}
};

TEST_F(PanelOnSmallScreen, ATapOnAKeyPressesItAndADragFromItScrollsThePage)
{
    PanelWindow panel(*services, 800);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    askForBothAnswers();
    // Machines 1 and 2, taller than the 800 x 600 screen, opened again after the page of one
    // control, which fits: the drag goes with the first and must come back with the second.
    ASSERT_TRUE(open(panel, 1));
    ASSERT_TRUE(open(panel, 0));
    ASSERT_TRUE(open(panel, 1));
    auto *scroll = panel.findChild<QScrollArea *>(QStringLiteral("PageScroll"));
    ASSERT_TRUE(scroll && scroll->verticalScrollBar()->maximum() > 0) << "the page does not scroll";
    const auto &second = panel.slotList().at(1);
    QWidget *ok = second.site->elementWidget("Antwort1");
    ASSERT_TRUE(waitFor([&] { return ok->isVisible(); }));
    const std::string answer = word("M2", "bits_zs");

    // A drag down from the OK key, as a finger pulls the page down to see what lies above.
    scroll->ensureWidgetVisible(ok, 0, 0);
    QTest::qWait(50);
    const int start = scroll->verticalScrollBar()->value();

    drag(ok, ok->rect().center(), 10, 15);
    EXPECT_TRUE(waitFor([&] { return scroll->verticalScrollBar()->value() != start; }, 3000))
        << "the drag did not scroll the page";
    // A press while the page still glides only stops it, as a finger on a moving page does.
    EXPECT_TRUE(waitFor([&] { return QScroller::scroller(scroll->viewport())->state() == QScroller::Inactive; }));
    EXPECT_EQ(toInteger(demo->tags().read(answer)), 0) << "the drag pressed the key";

    // A plain tap on the key answers OK.
    scroll->ensureWidgetVisible(ok, 0, 0);
    QTest::qWait(50);
    QTest::mousePress(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center(), kPressesApart);
    QTest::mouseRelease(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center(), 50);
    EXPECT_TRUE(waitFor([&] { return toInteger(demo->tags().read(answer)) == 8; }, 3000)) << "the tap did not press the key";
}

// The log's scroll bar and its rows both take the finger's drag for the log.
struct LogDrag {
    const char *element;
    QPoint (*from)(const QWidget &element);
    int step; // pixels down for each move
};

class LogDragOnSmallScreen : public DemoOnScreen, public ::testing::TestWithParam<LogDrag> {
protected:
    LogDragOnSmallScreen() : DemoOnScreen(800, "de") {}
};

TEST_P(LogDragOnSmallScreen, MovesTheLogNotThePage)
{
    PanelWindow panel(*services, 800);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ASSERT_TRUE(open(panel, 1));
    {
        // The machines write more log lines than a control shows at once.
        EventLog events;
        MachineSimulator machines(*demo, events, 20);
        machines.start();
        QTest::qWait(1500);
    }
    auto *scroll = panel.findChild<QScrollArea *>(QStringLiteral("PageScroll"));
    // Machine 2's log lies below the top of the page, so that a drag down would move the page.
    auto *log = qobject_cast<QScrollBar *>(panel.slotList().at(1).site->elementWidget("LogScrollBar"));
    ASSERT_TRUE(scroll && log);
    ASSERT_TRUE(waitFor([&] { return log->isVisible() && log->maximum() > log->minimum(); }))
        << "the log has no rows to scroll";
    scroll->ensureWidgetVisible(log, 0, 0);
    const int page = scroll->verticalScrollBar()->value();
    ASSERT_GT(page, 0);
    const int rows = log->value();

    QWidget *target = panel.slotList().at(1).site->elementWidget(GetParam().element);
    ASSERT_TRUE(target);
    drag(target, GetParam().from(*target), 6, GetParam().step);
    QTest::qWait(300);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), page) << "the drag moved the page";
    EXPECT_NE(log->value(), rows) << "the drag did not move the log's scroll bar";
}

INSTANTIATE_TEST_SUITE_P(
    Demo, LogDragOnSmallScreen,
    ::testing::Values(
        // The thumb, at the top of the groove below the arrow, dragged down.
        LogDrag{"LogScrollBar", [](const QWidget &bar) { return QPoint(bar.width() / 2, bar.width() + 2); }, 12},
        // The last row, pushed up as a finger brings the later rows into view.
        LogDrag{"LogText(5)", [](const QWidget &row) { return row.rect().center(); }, -12}),
    [](const ::testing::TestParamInfo<LogDrag> &info) { return info.index == 0 ? "OnTheScrollBar" : "OnTheRows"; });

} // namespace
