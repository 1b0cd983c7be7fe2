// Pages designed in Designer, opened by the runtime: a .ui page with two ParameterH controls
// becomes two live controls on Qt sites, placed as the form places them, each following the
// machine its form names once the page opens. The form names its first control by the design
// widget's class, the others as pages saved before that class had its own name.
#include "designer/page_loader.h"

#include "control/parameter_h.h"
#include "fake_hmi_services.h"
#include "platform/module_state.h"
#include "ports/qt/qt_site.h"
#include "protocol/handshake.h"

#include <QBuffer>
#include <QTemporaryFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace qph::designer {
namespace {

// Loads .ui forms, built in memory but for one missing path, and checks the controls, problems and
// errors that Page::load gives back. The DesignerPages fixture supplies fake services with the
// values of two machines and holds the loaded page; ClippedControls and FormFiles add a parameter
// to it and run one test body for each row of their tables. Loading and opening are separate
// steps: after the load a control already carries the machine and start value from its form, while
// the order texts are read after page->open().
const QByteArray kTwoMachines = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Page</class>
 <widget class="QWidget" name="Page">
  <property name="geometry"><rect><x>0</x><y>0</y><width>1600</width><height>720</height></rect></property>
  <widget class="QLabel" name="title"><property name="text"><string>Line 1</string></property></widget>
  <widget class="QuenloParameterHandling::v1::FormControl" name="left">
   <property name="geometry"><rect><x>10</x><y>5</y><width>737</width><height>416</height></rect></property>
   <property name="Maschine"><number>1</number></property>
   <property name="Start"><bool>true</bool></property>
  </widget>
  <widget class="ParameterH" name="right">
   <property name="geometry"><rect><x>757</x><y>5</y><width>737</width><height>416</height></rect></property>
   <property name="Maschine"><number>2</number></property>
   <property name="Start"><bool>true</bool></property>
  </widget>
  <widget class="ParameterH" name="unset">
   <property name="geometry"><rect><x>10</x><y>460</y><width>737</width><height>416</height></rect></property>
  </widget>
 </widget>
</ui>
)";

class DesignerPages : public ::testing::Test {
protected:
    DesignerPages()
    {
        // ModuleState::current() outlives a single test, so it is put back to its default before
        // the test and again after it; otherwise what one test leaves there would reach the next.
        ModuleState::current() = ModuleState{};
        // A reference, so the values below land in the fake services themselves. They have to be
        // in place before a test opens its page.
        auto &v = services.variables().values;
        v["parameter<.maschinenanzahl>"] = Int16(2);
        // These two entries tie a machine number to the name used in the other keys: machine 1 is
        // A, whose order value is 11, and machine 2 is B, with 22.
        v["parameter<.maschinenbez_1>"] = "A";
        v["parameter<.maschinenbez_2>"] = "B";
        // Decides the size expected after the start: 11062.5 x 6240.234375 twips, at 15 twips to
        // the pixel, are 737.5 x 416.02 pixels, which the test expects as 737 x 416 with the
        // fractions dropped.
        v["parameter<.aufloesung>"] = Int16(800);
        // Two machines with six members each give twelve handshake values, all starting at 0.
        // HandshakeName builds the key, so the keys here follow the protocol code rather than a
        // second spelling of it.
        for (const char *machine : {"A", "B"})
            for (const char *member : {"apparat", "status", "button1", "button2", "bits_vs", "bits_zs"})
                v[qph::protocol::HandshakeName(machine, std::string("_mw_ph_") + member + ">")] = Int16(0);
        // The two order numbers differ on purpose of the check: a control that followed the other
        // machine would show the wrong number at the end of its order text.
        v["Ch1.A_T_rezept<.mA_mw_ph_auftrag>"] = Int16(11);
        v["Ch1.B_T_rezept<.mB_mw_ph_auftrag>"] = Int16(22);
    }
    // The page goes first, while the module state its controls were made under is still there.
    // Left to the member's own destruction, it would go only after this body had replaced that
    // state.
    ~DesignerPages() override
    {
        page.reset();
        ModuleState::current() = ModuleState{};
    }
    // Loads kTwoMachines without opening the page. A failed load is recorded with its error text
    // but does not stop the test, since the fatal ASSERT macros need a function returning void;
    // callers therefore assert the returned page before they use it.
    std::unique_ptr<Page> loadTwoMachines()
    {
        QBuffer form;
        form.setData(kTwoMachines);
        form.open(QIODevice::ReadOnly);
        QString error;
        auto loaded = Page::load(form, services, nullptr, &error);
        EXPECT_TRUE(loaded) << error.toStdString();
        return loaded;
    }
    // Reads the order text the way a host would, by asking the site for the element and getting
    // its text property by dispatch id. A missing element yields "no element", which matches none
    // of the expected endings, so the test fails with a readable message instead of following a
    // null pointer.
    std::string orderText(Page::Control &control)
    {
        AutomationObject *order = control.site->element("Auftrag");
        return order ? toString(order->get(Member(dispid::TextId))) : "no element";
    }

    // Declared before the page, because members are destroyed in reverse order and the page was
    // loaded with a reference to these services.
    qt::test::FakeHmiServices services;
    std::unique_ptr<Page> page;
};

TEST_F(DesignerPages, twoControlsFollowTheMachinesTheirFormNames)
{
    page = loadTwoMachines();
    ASSERT_TRUE(page);
    // The form holds three controls, the third being the one named unset. That one reaches down to
    // 460 + 416 = 876 on a page 720 high, and it is counted all the same.
    ASSERT_EQ(page->controls().size(), 3u);
    Page::Control *left = page->control(QStringLiteral("left"));
    Page::Control *right = page->control(QStringLiteral("right"));
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->machine, Int16(1));
    EXPECT_EQ(right->machine, Int16(2));
    EXPECT_EQ(right->start, True);
    // Each control's surface sits in the place the form gives it.
    EXPECT_EQ(left->site->widget()->parentWidget()->geometry(), QRect(10, 5, 737, 416));
    // The form's geometry is found on the parent of the site's widget, so the position is compared
    // there and not on the surface itself.
    EXPECT_EQ(right->site->widget()->parentWidget()->geometry(), QRect(757, 5, 737, 416));
    EXPECT_NE(page->widget()->findChild<QWidget *>(QStringLiteral("title")), nullptr) << "the rest of the form";

    // From here the machine number turns into data: the left control's 1 leads through
    // maschinenbez_1 to A and its order value 11, hence the ending ".Order.11"; the right one's 2
    // leads to B and ".Order.22".
    page->open();
    EXPECT_TRUE(orderText(*left).ends_with(".Order.11")) << orderText(*left);
    EXPECT_TRUE(orderText(*right).ends_with(".Order.22")) << orderText(*right);
    // Started on an 800-pixel screen: 11062.5 x 6240.234375 twips.
    EXPECT_EQ(left->site->widget()->size(), QSize(737, 416));
}

// The control named unset has a geometry but neither Maschine nor Start. Both must stay empty
// after the load, which is not the same as 0 or False, and opening the page must then leave the
// control uninitialised.
TEST_F(DesignerPages, aControlTheFormSetsNothingOnIsNeitherStartedNorInitialised)
{
    page = loadTwoMachines();
    ASSERT_TRUE(page);
    Page::Control *unset = page->control(QStringLiteral("unset"));
    ASSERT_TRUE(unset);
    EXPECT_FALSE(unset->machine);
    EXPECT_FALSE(unset->start);
    page->open();
    // The static_cast is not checked at run time; it relies on the site holding a ParameterH.
    EXPECT_EQ(static_cast<ParameterH &>(unset->site->control()).state().Initialisiert, False);
}

TEST_F(DesignerPages, theHostsFactoryMakesEveryControlOfTheForm)
{
    // A host makes its controls through its class factory; the page must not make its own.
    std::vector<Site *> asked;
    // Plain pointers for comparing addresses only. Ownership leaves the factory with the
    // shared_ptr it returns, so these stay valid just as long as the page keeps its controls.
    std::vector<ParameterH *> made;
    const qt::QtSite::ControlFactory factory = [&](Site &site) {
        asked.push_back(&site);
        auto control = std::make_shared<ParameterH>(site);
        made.push_back(control.get());
        return control;
    };
    QBuffer form;
    form.setData(kTwoMachines);
    form.open(QIODevice::ReadOnly);
    page = Page::load(form, services, nullptr, nullptr, factory);
    ASSERT_TRUE(page);
    // Counted right after the load and without open(), so the factory has to be called while the
    // form is being loaded.
    ASSERT_EQ(made.size(), 3u);
    // Comparing by index proves more than the count: the i-th call got the site of the page's i-th
    // control, and that site holds the very object the call returned.
    for (std::size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(&page->controls()[i].site->control(), made[i]) << i;
        EXPECT_EQ(asked[i], page->controls()[i].site.get()) << i;
    }
}

struct Placement {
    const char *what;
    QSize form;
    QRect control;
    QString problem; // empty: the control lies inside its container
};

// GoogleTest finds this overload through the namespace of Placement and prints the row's name in
// its messages instead of the raw bytes of the struct.
void PrintTo(const Placement &placement, std::ostream *out) { *out << placement.what; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// beside the one DesignerPages already derives from.
class ClippedControls : public DesignerPages, public ::testing::WithParamInterface<Placement> {};

// The rows cover both sides of the limit. A control of 737 x 416 at 0, 0 exactly fills a form of
// that size and is no problem; moved to x = 1 it ends at 738 and is 1 px too wide. On the 400 x
// 300 form the excess is 1180 - 400 = 780 and 710 - 300 = 410. Negative positions count as pixels
// beyond the left and top edges.
INSTANTIATE_TEST_SUITE_P(
    DesignerPages, ClippedControls,
    ::testing::Values(
        Placement{"inside", {800, 480}, {5, 5, 737, 416}, {}},
        Placement{"filling the form to its last pixel", {737, 416}, {0, 0, 737, 416}, {}},
        Placement{"Designer's default form", {400, 300}, {0, 0, 1180, 710},
                  "control \"machine\" (1180 x 710 at 0, 0) is clipped by its container \"Page\" (400 x 300): "
                  "780 px beyond its right edge, 410 px beyond its bottom edge"},
        Placement{"one pixel too wide", {737, 416}, {1, 0, 737, 416},
                  "control \"machine\" (737 x 416 at 1, 0) is clipped by its container \"Page\" (737 x 416): "
                  "1 px beyond its right edge"},
        Placement{"above and left of the form", {800, 480}, {-5, -3, 737, 416},
                  "control \"machine\" (737 x 416 at -5, -3) is clipped by its container \"Page\" (800 x 480): "
                  "5 px beyond its left edge, 3 px beyond its top edge"}),
    [](const auto &info) {
        // GoogleTest takes only letters, digits and underscores in a parameter name, so "one pixel
        // too wide" becomes "one_pixel_too_wide". The names must still differ from each other
        // after the replacement.
        std::string name = info.param.what;
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold.
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

// Writes a form with one control named machine. With inside empty the control sits directly in the
// page; otherwise inside is a piece of XML whose %1 marks where the control goes, so a test can
// put a container around it.
QByteArray formWith(QSize form, QRect control, const QString &inside = {})
{
    const QString rect = QStringLiteral("<rect><x>%1</x><y>%2</y><width>%3</width><height>%4</height></rect>");
    const QString widget = QStringLiteral(" <widget class=\"QuenloParameterHandling::v1::FormControl\" name=\"machine\">"
                                          "<property name=\"geometry\">%1</property>"
                                          "<property name=\"designWidth\"><number>800</number></property></widget>\n")
                               .arg(rect.arg(control.x()).arg(control.y()).arg(control.width()).arg(control.height()));
    // The two texts go in through a single arg() call, which fills %1 and %2 in one pass, so a
    // percent sign in an inserted text is not taken for a place marker.
    return QStringLiteral("<ui version=\"4.0\"><widget class=\"QWidget\" name=\"Page\">"
                          "<property name=\"geometry\">%1</property>\n%2</widget></ui>\n")
        .arg(rect.arg(0).arg(0).arg(form.width()).arg(form.height()), inside.isEmpty() ? widget : inside.arg(widget))
        .toUtf8();
}

TEST_P(ClippedControls, aControlItsContainerCutsOffIsNamedWithThePixelsCutOff)
{
    QBuffer form;
    form.setData(formWith(GetParam().form, GetParam().control));
    form.open(QIODevice::ReadOnly);
    QString error;
    page = Page::load(form, services, nullptr, &error);
    ASSERT_TRUE(page) << error.toStdString();
    ASSERT_EQ(page->controls().size(), 1u) << "a clipped control is still on its page";
    // A control cut off at two edges still gives one entry, with both edges in the same sentence,
    // so the list has either no element or exactly one.
    const QStringList expected = GetParam().problem.isEmpty() ? QStringList{} : QStringList{GetParam().problem};
    EXPECT_EQ(page->problems(), expected) << page->problems().join(QLatin1Char('\n')).toStdString();
}

TEST_F(DesignerPages, aControlIsMeasuredAgainstTheContainerItSitsIn)
{
    // Inside the form, but not inside the frame that holds it.
    QBuffer form;
    // The control ends at 10 + 737 = 747, well inside the page's 1280 but 47 past the frame's 700.
    // Downwards it ends at 426 of 900, so only the right edge is reported.
    form.setData(formWith({1280, 900}, {10, 10, 737, 416},
                          QStringLiteral(" <widget class=\"QFrame\" name=\"box\"><property name=\"geometry\"><rect><x>0</x>"
                                         "<y>0</y><width>700</width><height>900</height></rect></property>\n%1</widget>\n")));
    form.open(QIODevice::ReadOnly);
    page = Page::load(form, services);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->problems(), QStringList{QStringLiteral("control \"machine\" (737 x 416 at 10, 10) is clipped by its "
                                                           "container \"box\" (700 x 900): 47 px beyond its right edge")});
}

TEST_F(DesignerPages, aFormThatCannotBeReadIsAnError)
{
    QString error;
    EXPECT_FALSE(Page::load(QStringLiteral("/nonexistent/page.ui"), services, nullptr, &error));
    EXPECT_TRUE(error.contains(QLatin1String("/nonexistent/page.ui"))) << error.toStdString();
    QBuffer broken;
    // The text stops inside a tag, so the XML can never be completed; a load from a device has to
    // refuse it just as the load by path above refuses a missing file.
    broken.setData("<ui version=\"4.0\"><widget class=\"QWidget\"");
    broken.open(QIODevice::ReadOnly);
    EXPECT_FALSE(Page::load(broken, services, nullptr, &error));
}

// Every file a form names is asked of the form's reader, which stands for the project folder
// here, and Qt loads the bytes it gave; a name the reader refuses refuses the form, with its line.
struct NamedFile {
    const char *what;
    QString widget;      // the form's one widget
    QString asked;       // the name the reader is asked for; empty: none
    QString error;       // empty: the form loads
    // False leaves the source without a read function. A form that names a file is then refused,
    // not loaded without its picture.
    bool withReader = true;
    bool pixmapShown = false; // the label shows the reader's picture
};

class FormFiles : public DesignerPages, public ::testing::WithParamInterface<NamedFile> {};

INSTANTIATE_TEST_SUITE_P(
    Names, FormFiles,
    ::testing::Values(
        NamedFile{"pixmap", QStringLiteral("<widget class=\"QLabel\" name=\"w\"><property name=\"pixmap\">"
                                           "<pixmap>logo.png</pixmap></property></widget>"),
                  QStringLiteral("logo.png"), {}, true, true},
        NamedFile{"icon", QStringLiteral("<widget class=\"QPushButton\" name=\"w\"><property name=\"icon\"><iconset>"
                                         "<normaloff>logo.png</normaloff></iconset></property></widget>"),
                  QStringLiteral("logo.png"), {}},
        NamedFile{"style sheet", QStringLiteral("<widget class=\"QLabel\" name=\"w\"><property name=\"styleSheet\">"
                                                "<string>QLabel { image: url('logo.png'); }</string></property></widget>"),
                  QStringLiteral("logo.png"), {}},
        NamedFile{"rich text", QStringLiteral("<widget class=\"QLabel\" name=\"w\"><property name=\"text\">"
                                              "<string>&lt;b&gt;M1&lt;/b&gt; &lt;img src=\"logo.png\"&gt;</string>"
                                              "</property></widget>"),
                  QStringLiteral("logo.png"), {}},
        NamedFile{"rich text outside", QStringLiteral("<widget class=\"QLabel\" name=\"w\"><property name=\"text\">"
                                                      "<string>&lt;table background='/tmp/fifo'&gt;&lt;tr&gt;&lt;td&gt;"
                                                      "x&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;</string></property></widget>"),
                  QStringLiteral("/tmp/fifo"), QStringLiteral("form.ui, line 2: the file \"/tmp/fifo\" leads out of its folder")},
        NamedFile{"plain text", QStringLiteral("<widget class=\"QLabel\" name=\"w\"><property name=\"text\">"
                                               "<string>src=\"logo.png\"</string></property></widget>"),
                  {}, {}},
        NamedFile{"web address", QStringLiteral("<widget class=\"QTextBrowser\" name=\"w\"><property name=\"source\">"
                                                "<url><string>https://example.org/</string></url></property></widget>"),
                  {}, {}},
        NamedFile{"compiled-in resource", QStringLiteral("<widget class=\"QLabel\" name=\"w\"><property name=\"pixmap\">"
                                                         "<pixmap>:/qt-project.org/styles/commonstyle/images/up-16.png</pixmap>"
                                                         "</property></widget>"),
                  {}, {}},
        NamedFile{"outside", QStringLiteral("<widget class=\"QLabel\" name=\"w\"><property name=\"pixmap\">\n"
                                            "<pixmap>/tmp/fifo</pixmap></property></widget>"),
                  QStringLiteral("/tmp/fifo"), QStringLiteral("form.ui, line 3: the file \"/tmp/fifo\" leads out of its folder")},
        NamedFile{"local address", QStringLiteral("<widget class=\"QTextBrowser\" name=\"w\"><property name=\"source\">"
                                                  "<url><string>file:///tmp/fifo</string></url></property></widget>"),
                  QStringLiteral("/tmp/fifo"), QStringLiteral("form.ui, line 2: the file \"/tmp/fifo\" leads out of its folder")},
        NamedFile{"no reader", QStringLiteral("<widget class=\"QLabel\" name=\"w\"><property name=\"pixmap\">"
                                              "<pixmap>logo.png</pixmap></property></widget>"),
                  {}, QStringLiteral("form.ui, line 2: the file \"logo.png\" cannot be read: pages read no files here"),
                  false}),
    [](const auto &info) {
        std::string name = info.param.what;
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST_P(FormFiles, everyFileAFormNamesIsReadThroughItsReader)
{
    // A real picture made in memory. Its unusual size of 3 x 2 is the mark by which the label's
    // pixmap is recognised further down.
    QByteArray png;
    {
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        QImage(3, 2, QImage::Format_RGB32).save(&out, "PNG");
    }
    std::vector<std::string> asked;
    FormSource source{QStringLiteral("form.ui"), {}};
    if (GetParam().withReader)
        source.readFile = [&](const std::string &name, std::string &problem) -> std::optional<std::string> {
            // Noted before the name is judged, so refused names are in the list too.
            asked.push_back(name);
            // The words put into problem end up in the load error, right after the quoted file
            // name.
            if (name != "logo.png") {
                problem = "leads out of its folder";
                return std::nullopt;
            }
            return png.toStdString();
        };
    QBuffer form;
    form.setData(QStringLiteral("<ui version=\"4.0\"><widget class=\"QWidget\" name=\"Form\">\n%1\n</widget></ui>\n")
                     .arg(GetParam().widget)
                     .toUtf8());
    form.open(QIODevice::ReadOnly);
    QString error;
    page = Page::load(form, services, nullptr, &error, {}, source);
    // Comparing whole lists also fails when a file is asked for twice, or when a form that should
    // need no file asks for one.
    const std::vector<std::string> expectedAsked =
        GetParam().asked.isEmpty() ? std::vector<std::string>{} : std::vector{GetParam().asked.toStdString()};
    EXPECT_EQ(asked, expectedAsked);
    // A refused form gives no page at all, so these rows end here and the checks below can use the
    // page.
    if (!GetParam().error.isEmpty()) {
        EXPECT_FALSE(page);
        EXPECT_EQ(error, GetParam().error);
        return;
    }
    ASSERT_TRUE(page) << error.toStdString();
    if (GetParam().pixmapShown) {
        auto *label = page->widget()->findChild<QLabel *>(QStringLiteral("w"));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->pixmap().size(), QSize(3, 2)) << "the bytes the reader gave";
    }
    // Only the "icon" row has a push button; for the others findChild returns null and the check
    // is skipped.
    if (auto *button = page->widget()->findChild<QPushButton *>(QStringLiteral("w")))
        EXPECT_FALSE(button->icon().isNull()) << "the bytes the reader gave";
}

// Nesting is refused where it passes the limit, before QUiLoader recurses through it.
QByteArray nestedForm(int depth)
{
    QByteArray form = "<ui version=\"4.0\">\n";
    // The ui element is level 1, so the frames start at 2 and a depth of 3 means ui with two
    // frames inside each other. Each opening tag has its own line, which makes the line number
    // equal to the level.
    for (int level = 2; level <= depth; ++level)
        form += "<widget class=\"QFrame\" name=\"f" + QByteArray::number(level) + "\">\n";
    for (int level = 2; level <= depth; ++level)
        form += "</widget>\n";
    return form + "</ui>\n";
}

TEST_F(DesignerPages, aFormNestedDeeperThanItsLimitIsRefusedAtTheLineThatPassesIt)
{
    // The limit itself must load and one level more must not. The form of 100,000 levels has to
    // give the same error at the same line as the one just past the limit, which shows that the
    // first level too many decides and not the full depth.
    for (const auto &[depth, loads] : {std::pair{kDeepestForm, true}, std::pair{kDeepestForm + 1, false},
                                       std::pair{100'000, false}}) {
        QBuffer form;
        form.setData(nestedForm(depth));
        form.open(QIODevice::ReadOnly);
        QString error;
        page = Page::load(form, services, nullptr, &error);
        EXPECT_EQ(bool(page), loads) << depth << ": " << error.toStdString();
        if (!loads)
            EXPECT_EQ(error, QStringLiteral("line %1: the form nests deeper than %2 elements")
                                 .arg(kDeepestForm + 1)
                                 .arg(kDeepestForm));
    }
}

} // namespace
} // namespace qph::designer
