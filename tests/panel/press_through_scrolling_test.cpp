// Pages taller than the window: every answer key of every control is brought into view by
// dragging the page as a finger does, then tapped through the window as a finger taps, and each
// tap reaches the machine; and no widget lies over any key at any screen.
#include "page_fit.h"
#include "panel_fixture.h"

#include "ports/qt/qt_site.h"
#include "protocol/handshake.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QTest>

namespace {

using qph::Int16;
using qph::Variant;

constexpr int kPressesApart = 1000; // so that no tap is taken for a double click

std::string word(const std::string &machine, const std::string &name)
{
    return qph::protocol::HandshakeName(machine, "_mw_ph_" + name + ">");
}

// Every machine asks for both answers, so that both keys of every control show.
void askForBothAnswers(HmiRuntime &runtime)
{
    for (const char *m : {"M1", "M2", "M3"}) {
        runtime.tags().write(word(m, "bits_vs"), Variant(Int16(8 | 32)));
        runtime.tags().write(word(m, "bits_zs"), Variant(Int16(0)));
        runtime.tags().write(word(m, "button1"), Variant(Int16(1)));
        runtime.tags().write(word(m, "button2"), Variant(Int16(1)));
    }
}

// The demo, its page of slots holding machines 1 and 2 one below the other.
class TwoSlots : public DemoCopy {
public:
    TwoSlots() { replaceInProjectFile("slots = [{ maschine = 1 }]", "slots = [{ maschine = 1 }, { maschine = 2 }]"); }
};

QPoint middleInWindow(QWidget &widget) { return widget.mapTo(widget.window(), widget.rect().center()); }

// True when a finger on the middle of `key` touches the key and nothing else.
bool uncovered(QWidget &key)
{
    QWidget *top = key.window()->childAt(middleInWindow(key));
    return top && (top == &key || key.isAncestorOf(top));
}

std::string coverName(QWidget &key)
{
    QWidget *top = key.window()->childAt(middleInWindow(key));
    if (!top)
        return "nothing";
    return top->objectName().isEmpty() ? top->metaObject()->className() : top->objectName().toStdString();
}

// Drags the page by `dy` pixels (up for a negative one) from `from`, in the window, as a finger.
void dragPage(QWindow *window, QPoint from, int dy)
{
    constexpr int kSteps = 8;
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from, kPressesApart);
    QPoint at = from;
    for (int step = 1; step <= kSteps; ++step) {
        at.setY(from.y() + dy * step / kSteps);
        QTest::mouseMove(window, at, 20);
        QTest::qWait(20); // the scroller moves the page on its own timer
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at, 10);
}

struct TallPage {
    const char *what;
    int width;
    std::size_t page;
    bool twoSlots;
    int standing = 0; // conditions that come to stand below the bar once the page is open
};

void PrintTo(const TallPage &page, std::ostream *os) { *os << page.what << " at " << page.width; }

class PressThroughScrolling : public ::testing::TestWithParam<TallPage> {};

TEST_P(PressThroughScrolling, EveryKeyScrolledIntoViewByDraggingTakesATapAndAnswersTheMachine)
{
    const TallPage &tall = GetParam();
    TwoSlots twoSlots;
    Panel panel(tall.width, tall.page, tall.twoSlots ? twoSlots.folder.str() : std::string(QPH_DEMO_BUILT));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.window.operator->()));
    QWindow *window = panel.window->windowHandle();
    auto &scroll = panel.child<QScrollArea>("PageScroll");
    QWidget *viewport = scroll.viewport();
    askForBothAnswers(*panel.runtime);
    for (int n = 1; n <= tall.standing; ++n)
        panel.runtime->conditions().set({"condition " + std::to_string(n), "", "Condition %1 stands", {std::to_string(n)}});
    if (tall.standing)
        ASSERT_TRUE(settle([&] { return panel.child("StandingConditions").isVisible(); }));
    ASSERT_TRUE(settle([&] { return scroll.verticalScrollBar()->maximum() > 0; }))
        << "the page is not taller than the window: strip " << panel.child("StandingConditions").height() << ", viewport " << scroll.viewport()->height() << ", page " << panel.window->page()->height();
    EXPECT_TRUE(settle([&] { return panel.child("PageNote").isVisible(); })) << "the operator is not told to drag the page";
    ASSERT_TRUE(settle([&] { return scroll.verticalScrollBar()->isVisible(); }));
    const QRect seen(viewport->mapTo(panel.window.operator->(), QPoint(0, 0)), viewport->size());
    // The page's own ground at the right edge of the view, beside the controls: a drag there moves
    // the page, never a control's log.
    const QPoint ground(seen.right() - 4, seen.center().y());

    for (const auto &slot : panel.window->slotList()) {
        const std::string machine = panel.window->designation(slot.machine);
        for (const auto &[name, answer] : {std::pair{"Antwort1", 8}, std::pair{"Antwort2", 32}}) {
            SCOPED_TRACE(machine + " " + name);
            panel.runtime->tags().write(word(machine, "bits_zs"), Variant(Int16(0)));
            QWidget *key = slot.site->elementWidget(name);
            ASSERT_TRUE(key && settle([&] { return key->isVisible(); })) << "the key does not show";
            QWidget *underGround = panel.window->childAt(ground);
            ASSERT_TRUE(underGround && panel.window->page()->isAncestorOf(underGround) || underGround == panel.window->page())
                << "no ground to drag the page by at " << ground.x() << "," << ground.y() << ": " << (underGround ? underGround->metaObject()->className() : "none") << " " << (underGround ? underGround->objectName().toStdString() : "");
            for (const auto &other : panel.window->slotList())
                ASSERT_FALSE(other.site->widget()->isAncestorOf(underGround)) << "a control lies where the page is dragged";
            // Drag until the key's middle is in view, as far as the key is from it each time.
            for (int drag = 0; drag < 10 && !seen.contains(middleInWindow(*key)); ++drag) {
                const int away = middleInWindow(*key).y() - seen.center().y();
                dragPage(window, ground, std::clamp(-away, -seen.height() / 3, seen.height() / 3));
                ASSERT_TRUE(settle([&] { return QScroller::scroller(viewport)->state() == QScroller::Inactive; }));
            }
            ASSERT_TRUE(seen.contains(middleInWindow(*key))) << "dragging never brought the key into view";
            EXPECT_TRUE(uncovered(*key)) << "covered by " << coverName(*key);

            const QPoint middle = middleInWindow(*key);
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, middle, kPressesApart);
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, middle, 50);
            EXPECT_TRUE(settle([&] { return qph::toInteger(panel.runtime->tags().read(word(machine, "bits_zs"))) == answer; }))
                << "the tap did not reach the machine";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Demo, PressThroughScrolling,
    ::testing::Values(TallPage{"the form of machines 1 and 2", 800, 1, false},
                      TallPage{"the form of machines 1 and 2", 1024, 1, false},
                      TallPage{"two slots", 800, 0, true}, TallPage{"two slots", 1024, 0, true},
                      TallPage{"two slots", 1280, 0, true},
                      // Fits the 1280 screen until the strip below the bar takes its room.
                      TallPage{"the form of machines 1 and 2 below standing conditions", 1280, 1, false, 12}),
    [](const ::testing::TestParamInfo<TallPage> &info) {
        return std::string(info.param.twoSlots ? "TwoSlots" : "Form") + "_" + std::to_string(info.param.width) +
               (info.param.standing ? "_BelowStandingConditions" : "");
    });

TEST(KeysOnThePage, NoWidgetLiesOverAnyKeyOfAnyPageAtAnyScreen)
{
    TwoSlots twoSlots;
    for (const std::string &folder : {std::string(QPH_DEMO_BUILT), twoSlots.folder.str()}) {
        for (const int width : {800, 1024, 1280}) {
            Panel panel(width, 0, folder);
            askForBothAnswers(*panel.runtime);
            for (const std::size_t page : offeredPages(panel.runtime->project(), width)) {
                panel.reopening([&] { panel.window->openPage(page); });
                for (const auto &slot : panel.window->slotList()) {
                    for (const char *name : {"Antwort1", "Antwort2"}) {
                        SCOPED_TRACE(testing::Message() << width << " pixels, page " << page + 1 << ", machine "
                                                        << slot.machine << ", " << name
                                                        << (folder == QPH_DEMO_BUILT ? "" : ", two slots"));
                        QWidget *key = slot.site->elementWidget(name);
                        ASSERT_TRUE(key && settle([&] { return key->isVisible(); }));
                        panel.window->bringIntoView(key);
                        EXPECT_TRUE(uncovered(*key)) << "covered by " << coverName(*key);
                    }
                }
            }
        }
    }
}

} // namespace
