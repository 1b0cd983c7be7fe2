// The operator's bar with every machine's controller out of reach, a mark of the record keeping
// beside them and its conditions standing, at every screen and in every language of the demo: each machine's state
// reads on its mark, nothing on the bar lies over anything else or off the screen, and a press on
// a mark tells the machine's whole sentence. Each case leaves a picture of the bar and the strip
// below it in the folder it names (QPH_BAR_SNAPSHOTS, or bar-snapshots in the build tree).
#include "bar_mark.h"
#include "link_marks.h"
#include "panel_fixture.h"
#include "standing_strip.h"
#include "touch_choice.h"

#include <QDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A port on the loopback that nothing listens on: connecting to it is refused at once.
int closedPort()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
                       ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &size) == 0;
    if (socket >= 0)
        ::close(socket);
    return bound ? ntohs(address.sin_port) : 1;
}

// The demo's line on Modbus, its three controllers at a port nobody answers on, the machines
// called `designations`.
class UnreachableLine : public DemoCopy {
public:
    explicit UnreachableLine(const std::vector<std::string> &designations)
    {
        std::filesystem::copy_file(folder.path() / "project-modbus.toml", folder.path() / "project.toml",
                                   std::filesystem::copy_options::overwrite_existing);
        const std::string port = std::to_string(closedPort());
        for (int n = 1; n <= 3; ++n) {
            replaceInProjectFile("port = 1502", "port = " + port);
            const std::string m = "M" + std::to_string(n);
            const std::string &named = designations.at(static_cast<std::size_t>(n - 1));
            replaceInProjectFile("value = \"" + m + "\"", "value = \"" + named + "\"");
            replaceInProjectFile("designation = \"" + m + "\"", "designation = \"" + named + "\"");
        }
    }
};

struct Language {
    const char *code;
    bool rightToLeft;
    const char *unreachable; // the sentence of a machine out of reach, up to its time
};
const Language kLanguages[] = {
    {"de", false, "keine Verbindung seit "},
    {"en", false, "no connection since "},
    {"ar", true, "لا اتصال منذ "},
};

QString snapshotFolder()
{
    const QString given = qEnvironmentVariable("QPH_BAR_SNAPSHOTS");
    return given.isEmpty() ? QStringLiteral(QPH_BAR_SNAPSHOTS) : given;
}

QRect inWindow(Panel &panel, const QWidget &widget)
{
    return {widget.mapTo(panel.window.operator->(), QPoint(0, 0)), widget.size()};
}

// What the operator sees and touches on the bar, each by itself: its labels, keys, choices and
// marks, but not the rows that hold them nor the insides of a choice.
std::vector<QWidget *> barParts(QWidget &bar)
{
    std::vector<QWidget *> parts;
    for (QWidget *widget : bar.findChildren<QWidget *>()) {
        const bool part = qobject_cast<QLabel *>(widget) || qobject_cast<QAbstractButton *>(widget) ||
                          qobject_cast<QComboBox *>(widget);
        if (part && widget->isVisibleTo(&bar) && !qobject_cast<QComboBox *>(widget->parentWidget()))
            parts.push_back(widget);
    }
    return parts;
}

// `shown` is the whole of `text`, or its beginning with "…" after it.
bool readable(const QString &shown, const QString &text)
{
    if (shown == text)
        return true;
    const QString ellipsis(QChar(0x2026));
    if (shown.size() < 2 || !shown.endsWith(ellipsis))
        return false;
    QString kept = shown.chopped(1);
    // Qt keeps a joining letter's form before the "…" with a ZERO WIDTH JOINER.
    if (kept.endsWith(QChar(0x200D)))
        kept.chop(1);
    return !kept.isEmpty() && text.startsWith(kept);
}

struct Line {
    const char *what;
    std::vector<std::string> designations;
};

void PrintTo(const Line &line, std::ostream *os) { *os << line.what << " designations"; }

class BarWithThreeMachinesOutOfReach : public ::testing::TestWithParam<Line> {};

TEST_P(BarWithThreeMachinesOutOfReach, ShowsEveryMachinesStateOnTheScreenAtEveryWidthAndLanguage)
{
    const Line &line = GetParam();
    const QString folder = snapshotFolder();
    ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    std::cout << "pictures of the bar in " << folder.toStdString() << std::endl;
    for (const int width : {800, 1024, 1280}) {
        UnreachableLine project(line.designations);
        Panel panel(width, 0, project.folder.str());
        // What the record keeping's other parts set while it cannot keep up.
        auto &conditions = panel.runtime->conditions();
        // With the arguments the journal's copy and the plant store's forwarder give them.
        conditions.set({"journal", "@Panel.JournalFailing", "The system journal does not take the trail's lines: %1 waiting",
                        {"12"}});
        conditions.set({"plant-store", "@Panel.PlantStoreBehind",
                        "Plant store: %1 lines not stored yet; the oldest since %2 (%3)",
                        {"120", "2027-01-04T14:05:09.123+01:00", "server closed the connection"}});
        // Shown now, not at the strip's next look, so that the first language's picture has them.
        dynamic_cast<StandingStrip &>(panel.child("StandingConditions")).refresh();
        // The record keeping's own mark beside the links: this panel keeps its trail itself.
        auto &trail = dynamic_cast<BarMark &>(panel.child("TrailKeptByPanel"));
        ASSERT_TRUE(settle([&] { return trail.isVisible(); })) << "the bar does not say that the panel keeps its own trail";
        auto &links = dynamic_cast<LinkMarks &>(panel.child("LinkStates"));
        for (const Language &language : kLanguages) {
            SCOPED_TRACE(testing::Message() << width << " pixels, " << language.code << ", " << line.what);
            panel.chooseLanguage(language.code, language.rightToLeft);
            const QString unreachable = QString::fromUtf8(language.unreachable);
            ASSERT_TRUE(settle([&] {
                const auto marks = links.marks();
                return marks.size() == 3 && std::all_of(marks.begin(), marks.end(), [&](const BarMark *mark) {
                           return mark->isVisible() && mark->state() == BarMark::State::Fault &&
                                  mark->sentence().contains(unreachable);
                       });
            })) << "not every machine is marked out of reach in the operator's language";
            QWidget &strip = panel.child("StandingConditions");
            ASSERT_TRUE(settle([&] { return strip.isVisible(); })) << "the standing conditions do not show";
            QApplication::processEvents();

            QWidget &bar = panel.bar();
            const QRect screen(QPoint(0, 0), QSize(width, screenHeight(width)));
            const QRect barAt = inWindow(panel, bar);
            EXPECT_TRUE(screen.contains(barAt)) << "the bar is wider than the screen";
            const auto parts = barParts(bar);
            for (QWidget *part : parts) {
                const QRect at = inWindow(panel, *part);
                EXPECT_TRUE(barAt.contains(at)) << part->objectName().toStdString() << " is off the bar";
                EXPECT_GE(at.width(), part->minimumSizeHint().width())
                    << part->objectName().toStdString() << " is squeezed below its least width";
                for (QWidget *other : parts)
                    if (other != part && !part->isAncestorOf(other) && !other->isAncestorOf(part))
                        EXPECT_FALSE(at.intersects(inWindow(panel, *other)))
                            << part->objectName().toStdString() << " lies over " << other->objectName().toStdString();
            }
            for (std::size_t i = 0; i < 3; ++i) {
                const BarMark &mark = *links.marks()[i];
                EXPECT_EQ(mark.shortText(), QString::fromStdString(line.designations[i]));
                EXPECT_TRUE(readable(mark.shownText(), mark.shortText()))
                    << "machine " << i + 1 << " shows \"" << mark.shownText().toStdString() << "\"";
                EXPECT_TRUE(mark.sentence().contains(QString::fromStdString(line.designations[i])))
                    << mark.sentence().toStdString();
            }
            EXPECT_TRUE(trail.isVisible());
            EXPECT_TRUE(readable(trail.shownText(), trail.shortText())) << trail.shownText().toStdString();
            // The choices too show their item whole or cut with "…", the machine's designation as much as the rest.
            for (QWidget *part : parts)
                if (auto *choice = dynamic_cast<TouchChoice *>(part))
                    EXPECT_TRUE(readable(choice->shownText(), choice->currentText()))
                        << choice->objectName().toStdString() << " shows \"" << choice->shownText().toStdString() << "\"";
            // Below the bar and above the page, across the screen, taking its room from the page.
            const QRect stripAt = inWindow(panel, strip);
            EXPECT_EQ(stripAt.top(), barAt.bottom() + 1);
            EXPECT_EQ(inWindow(panel, panel.child("PageScroll")).top(), stripAt.bottom() + 1);
            EXPECT_TRUE(screen.contains(stripAt));
            EXPECT_GE(strip.height(), strip.heightForWidth(strip.width())) << "the strip cuts its sentences off";

            const QString name = QStringLiteral("%1/bar-%2-%3-%4.png")
                                     .arg(folder, QString::fromLatin1(line.what))
                                     .arg(width)
                                     .arg(QLatin1String(language.code));
            EXPECT_TRUE(panel.window->grab(QRect(0, 0, width, stripAt.bottom() + 1)).save(name)) << name.toStdString();

            // The whole sentence of a machine is a touch on its mark away.
            BarMark &third = *links.marks()[2];
            QTest::mouseClick(&third, Qt::LeftButton, Qt::NoModifier, third.rect().center());
            QLabel &note = panel.child<QLabel>("BarNote");
            EXPECT_TRUE(note.isVisible());
            EXPECT_EQ(note.text(), third.sentence());
            EXPECT_TRUE(screen.contains(inWindow(panel, note)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Demo, BarWithThreeMachinesOutOfReach,
                         ::testing::Values(Line{"short", {"M1", "M2", "M3"}},
                                           Line{"long", {"Presswerk_Nord_1", "Presswerk_Nord_2", "Schweissanlage_3"}}),
                         [](const ::testing::TestParamInfo<Line> &info) { return std::string(info.param.what); });

} // namespace
