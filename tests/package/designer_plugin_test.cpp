// The Designer plugin as Qt Designer, QUiLoader and QFormBuilder load it: ParameterH in the "HMI"
// group, dropped at its design size, drawn with its parts on a sample machine at the form's
// design width, Maschine, Start and the design width on the form, no polling; the demo's forms
// open and save unchanged.
#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QMetaProperty>
#include <QPluginLoader>
#include <QTimer>
#include <QUiLoader>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include "designer/design_site.h"
#include "designer/parameter_h_widget.h"
#include "platform/module_state.h"
#include "designer/widget_class.h"
#include "../support/qt_test_run.h"

#include <gtest/gtest.h>

#ifndef QPH_DESIGNER_PLUGIN
#error "QPH_DESIGNER_PLUGIN names the built Designer plugin"
#endif

namespace {

// Walks the plugin's widget list for the entry whose name() is kWidgetClass. Null means either
// that the library did not load as a widget collection or that it has no such entry, so each test
// asserts on the result before using it.
QDesignerCustomWidgetInterface *parameterHInterface()
{
    // Being static, the loader is built on the first call, inside a running test rather than at
    // program start, and the tests after it share the same loaded plugin.
    static QPluginLoader loader(QStringLiteral(QPH_DESIGNER_PLUGIN));
    // instance() loads the library on demand and gives null when that fails. qobject_cast passes a
    // null through, so the one check below covers a failed load as well as a plugin of another
    // kind.
    auto *collection = qobject_cast<QDesignerCustomWidgetCollectionInterface *>(loader.instance());
    if (!collection)
        return nullptr;
    for (QDesignerCustomWidgetInterface *widget : collection->customWidgets())
        if (widget->name() == QLatin1String(qph::designer::kWidgetClass))
            return widget;
    return nullptr;
}

TEST(DesignerPlugin, offersParameterHInTheHmiGroupAtItsDesignSize)
{
    QDesignerCustomWidgetInterface *plugin = parameterHInterface();
    ASSERT_NE(plugin, nullptr) << "the plugin has no ParameterH";
    EXPECT_EQ(plugin->group(), QLatin1String("HMI"));
    EXPECT_FALSE(plugin->icon().isNull());
    EXPECT_FALSE(plugin->isContainer());
    // 17700 x 10650 twips at 15 twips per pixel.
    EXPECT_TRUE(plugin->domXml().contains(QLatin1String("<width>1180</width><height>710</height>")));
    // Form files carry this class attribute, and it is the name by which a loader finds the widget
    // again; the displayname below is only for the widget box.
    EXPECT_TRUE(plugin->domXml().contains(QLatin1String("class=\"QuenloParameterHandling::v1::FormControl\"")));
    EXPECT_TRUE(plugin->domXml().contains(QLatin1String("displayname=\"ParameterH\""))) << "the widget box's name";
    EXPECT_EQ(plugin->includeFile(), QLatin1String("QuenloParameterHandling/form_control.h")) << "as installed";

    // Created without a parent, so the unique_ptr is the only owner and deletes the widget when
    // the test ends.
    std::unique_ptr<QWidget> widget(plugin->createWidget(nullptr));
    ASSERT_TRUE(widget);
    // Both sides are C strings; STREQ compares their characters, where EXPECT_EQ would compare two
    // addresses.
    EXPECT_STREQ(widget->metaObject()->className(), qph::designer::kWidgetClass) << "Designer checks the class name";
    EXPECT_EQ(widget->size(), QSize(1180, 710));
    EXPECT_EQ(widget->sizeHint(), QSize(1180, 710));
}

TEST(DesignerPlugin, maschineAndStartAreFormProperties)
{
    QDesignerCustomWidgetInterface *plugin = parameterHInterface();
    ASSERT_NE(plugin, nullptr);
    std::unique_ptr<QWidget> widget(plugin->createWidget(nullptr));
    for (const char *name : {"Maschine", "Start"}) {
        // The lookup goes through the meta-object because setProperty() on an undeclared name
        // would add a dynamic property, and reading it back would then seem to work. An unknown
        // name gives -1 here.
        const int index = widget->metaObject()->indexOfProperty(name);
        ASSERT_GE(index, 0) << name;
        EXPECT_TRUE(widget->metaObject()->property(index).isDesignable()) << name;
        EXPECT_TRUE(widget->metaObject()->property(index).isWritable()) << name;
    }
    // setProperty() returns true only for a property the class declares, so the result is checked
    // as well as the value read back.
    EXPECT_TRUE(widget->setProperty("Maschine", 3));
    EXPECT_TRUE(widget->setProperty("Start", true));
    EXPECT_EQ(widget->property("Maschine").toInt(), 3);
    EXPECT_EQ(widget->property("Start").toBool(), true);
    // A number beyond the range has to stop at the largest 16-bit value. Merely cutting 100000 to
    // 16 signed bits would give -31072 instead.
    widget->setProperty("Maschine", 100000);
    EXPECT_EQ(widget->property("Maschine").toInt(), 32767) << "the control takes a 16-bit number";
}

TEST(DesignerPlugin, drawsTheDoubleFrameAndPollsNothing)
{
    QDesignerCustomWidgetInterface *plugin = parameterHInterface();
    ASSERT_NE(plugin, nullptr);
    std::unique_ptr<QWidget> widget(plugin->createWidget(nullptr));
    widget->setProperty("Maschine", 1);
    widget->setProperty("Start", true);
    // The image has the widget's size, so pixel coordinates are widget coordinates: 1180 x 710
    // puts the last column at 1179 and the last row at 709. RGB32 pixels read back fully opaque,
    // as qRgb() builds them, so the two compare directly.
    QImage image(widget->size(), QImage::Format_RGB32);
    widget->render(&image);

    const QRgb white = qRgb(255, 255, 255), grey = qRgb(128, 128, 128);
    // The frame Start draws: lit top and left edges, shaded bottom row (height - 1 pixel) and the
    // two shaded right columns one and two pixels inside the right edge.
    EXPECT_EQ(image.pixel(600, 0), white);
    // The samples lie near the middle of each edge, away from the corners where lit and shaded
    // lines meet.
    EXPECT_EQ(image.pixel(0, 300), white);
    EXPECT_EQ(image.pixel(1, 300), white);
    EXPECT_EQ(image.pixel(600, 709), grey);
    EXPECT_EQ(image.pixel(1179, 300), grey);
    EXPECT_EQ(image.pixel(1178, 300), grey);

    // findChildren() searches at every depth, and Start is on at this point, so a timer started by
    // Start below the widget would be found.
    EXPECT_TRUE(widget->findChildren<QTimer *>().isEmpty()) << "nothing polls in the designer";
}

struct AtWidth {
    int designWidth;
    QSize controlSize; // what the control makes itself on a screen that wide
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AtWidth; without it a failure would print the struct's raw bytes.
void PrintTo(const AtWidth &at, std::ostream *out) { *out << "design width " << at.designWidth; }

// Holds no state of its own; it ties the tests written with TEST_P to the three cases below, so
// each of them runs once per width.
class DesignWidths : public ::testing::TestWithParam<AtWidth> {};

// The last argument names each case by its width, such as 800. Those names must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(DesignerPlugin, DesignWidths,
                         ::testing::Values(AtWidth{800, QSize(737, 416)}, AtWidth{1024, QSize(944, 532)},
                                           AtWidth{1280, QSize(1180, 710)}),
                         [](const auto &info) { return std::to_string(info.param.designWidth); });

TEST_P(DesignWidths, theWidgetTakesTheControlsSizeAtItsDesignWidthAndIsNotFixed)
{
    QDesignerCustomWidgetInterface *plugin = parameterHInterface();
    ASSERT_NE(plugin, nullptr);
    std::unique_ptr<QWidget> widget(plugin->createWidget(nullptr));
    // Each width is set coming from another one, so the widget has to follow it.
    const int from = GetParam().designWidth == 800 ? 1024 : 800;
    // A fresh widget already has 1180 x 710, so the 1280 case would pass without any change if it
    // did not go through 800 first. The 800 case goes through 1024.
    ASSERT_TRUE(widget->setProperty("designWidth", from));
    ASSERT_TRUE(widget->setProperty("designWidth", GetParam().designWidth));
    EXPECT_EQ(widget->property("designWidth").toInt(), GetParam().designWidth);
    EXPECT_EQ(widget->sizeHint(), GetParam().controlSize);
    EXPECT_EQ(widget->size(), GetParam().controlSize) << "a widget at the control's size follows the width";

    // These are QWidget's own defaults; a fixed size would have changed both limits and kept the
    // resize below from working.
    EXPECT_EQ(widget->minimumSize(), QSize(0, 0));
    EXPECT_EQ(widget->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    widget->resize(400, 300);
    EXPECT_EQ(widget->size(), QSize(400, 300)) << "the engineer sizes the widget";
    widget->setProperty("designWidth", from);
    EXPECT_EQ(widget->size(), QSize(400, 300)) << "a widget sized by hand keeps its size";
    // The hint goes on following the width although the size no longer does: in the 800 case the
    // width is now 1024, so the hint may not still be 737 x 416.
    EXPECT_NE(widget->sizeHint(), GetParam().controlSize);
}

TEST(DesignerPlugin, aWidthThatIsNoScreenIsRefusedAndTheWidthStays)
{
    QDesignerCustomWidgetInterface *plugin = parameterHInterface();
    ASSERT_NE(plugin, nullptr);
    std::unique_ptr<QWidget> widget(plugin->createWidget(nullptr));
    // Starts from a width other than the 1280 a fresh widget is sized for, so that keeping the
    // last width can be told from falling back to the first.
    widget->setProperty("designWidth", 1024);
    const QSize size = widget->size();
    // The values lie just outside the range (799, 1281), between two screens (900), and far off,
    // at zero or below it. The width is read back because setProperty() does not report that a
    // setter ignored its value.
    for (int width : {0, 799, 900, 1281, 100000, -1024}) {
        widget->setProperty("designWidth", width);
        EXPECT_EQ(widget->property("designWidth").toInt(), 1024) << width;
        EXPECT_EQ(widget->size(), size) << width;
    }
}

// The rendered pixels of `part` differ from one another: something is drawn there.
bool drawnIn(const QImage &image, const QRect &part)
{
    // The top left pixel is the reference for all others, so the part must not be empty and must
    // lie inside the image, where pixel() is valid.
    const QRgb first = image.pixel(part.topLeft());
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

// Counts exact matches only; a pixel blended with its neighbours at an edge does not count.
int pixelsOf(const QImage &image, const QRect &part, QRgb colour)
{
    int count = 0;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            count += image.pixel(x, y) == colour;
    return count;
}

TEST_P(DesignWidths, theDrawingShowsTheControlsPartsWithSampleTextsKeysAndLogRows)
{
    QDesignerCustomWidgetInterface *plugin = parameterHInterface();
    ASSERT_NE(plugin, nullptr);
    std::unique_ptr<QWidget> widget(plugin->createWidget(nullptr));
    widget->setProperty("designWidth", GetParam().designWidth);
    QImage shown(widget->size(), QImage::Format_RGB32);
    widget->render(&shown);

    // The same control on the same sample, whose parts tell where each one is drawn.
    const qph::designer::DesignSite site(GetParam().designWidth);
    // This equality is what lets the rest of the test take positions from the site's parts and
    // look for them in the widget's picture. If it fails, the checks on pixels below say little.
    EXPECT_EQ(shown, site.drawing()) << "the widget shows the control's own drawing";
    const QRect control(QPoint(0, 0), GetParam().controlSize);
    // Maps a part's corner through all its parents to the window, so nested parts and the
    // control's rectangle share one set of coordinates.
    auto placeOf = [&](QWidget *part) { return QRect(part->mapTo(part->window(), QPoint(0, 0)), part->size()); };

    std::vector<std::pair<std::string, QString>> texts{
        {"AuftragBeschr", "Order"},          {"Auftrag", "Sample order"},
        {"ApparatBeschr", "Unit"},           {"Apparat", "Sample unit"},
        {"StatusBeschr", "State"},           {"Status", "Sample state"},
        {"Antwort1Beschr", "Answer with OK"}, {"Antwort2Beschr", "Answer with Repeat"}};
    // Rows count from 1, in the element name as in the text: LogText(1) ends with "Sample log row
    // 1".
    for (int row = 1; row <= 5; ++row)
        texts.emplace_back("LogText(" + std::to_string(row) + ")", QStringLiteral("Sample log row %1").arg(row));
    for (const auto &[name, text] : texts) {
        auto *label = qobject_cast<QLabel *>(site.elementWidget(name));
        ASSERT_TRUE(label) << name;
        // isVisibleTo() tells whether the label would show once its window does, so the window
        // need not be on a screen.
        EXPECT_TRUE(label->isVisibleTo(label->window())) << name;
        // Only the end of the text is compared, so a label may have something in front of the
        // sample.
        EXPECT_TRUE(label->text().endsWith(text)) << name << ": " << label->text().toStdString();
        EXPECT_TRUE(control.contains(placeOf(label))) << name;
        EXPECT_TRUE(drawnIn(shown, placeOf(label))) << name << " is drawn";
    }

    // Both answer keys with their pictures, one above the other, and the log's scroll bar.
    const QRgb plate = qRgb(90, 100, 110);
    std::vector<QRect> keys;
    for (const char *name : {"Antwort1", "Antwort2"}) {
        auto *key = qobject_cast<QPushButton *>(site.elementWidget(name));
        ASSERT_TRUE(key) << name;
        EXPECT_TRUE(key->isVisibleTo(key->window())) << name;
        EXPECT_FALSE(key->icon().isNull()) << name;
        keys.push_back(placeOf(key));
        EXPECT_TRUE(control.contains(keys.back())) << name;
        // More than a quarter of the key's area must have exactly the plate's colour: a key of 40
        // x 20 would need over 200 such pixels.
        EXPECT_GT(pixelsOf(shown, keys.back(), plate), keys.back().width() * keys.back().height() / 4)
            << name << "'s picture is drawn";
    }
    // bottom() is the last row of the upper key, so a strict comparison means that the keys share
    // no row.
    EXPECT_LT(keys[0].bottom(), keys[1].top());
    QWidget *scrollBar = site.elementWidget("LogScrollBar");
    ASSERT_TRUE(scrollBar);
    EXPECT_TRUE(scrollBar->isVisibleTo(scrollBar->window()));
    EXPECT_TRUE(drawnIn(shown, placeOf(scrollBar)));
}

TEST(DesignerPlugin, theDesignLeavesTheModuleStateOfLiveControlsAlone)
{
    // Live controls of a uic-compiled host share the thread's module state with the widget.
    qph::ModuleState &live = qph::ModuleState::current();
    // Cleared first, so that nothing left by an earlier test counts, and cleared again at the end
    // for the tests that follow in this process.
    live = qph::ModuleState{};
    // 1024 is neither the width set below nor the 1280 of a fresh widget, so a write from either
    // would show.
    live.Aufloesung = 1024;
    live.FaktorX = 0.8f;
    live.MeldungAnzahl = 3;
    {
        // The inner block ends the widget's life before the checks, so they cover its
        // construction, the change of width and its destruction.
        qph::designer::ParameterHWidget widget;
        widget.setDesignWidth(800);
        EXPECT_EQ(widget.size(), QSize(737, 416));
    }
    EXPECT_EQ(live.Aufloesung, 1024);
    // Exact comparison is right for this float: the value must be untouched, not merely close.
    EXPECT_EQ(live.FaktorX, 0.8f);
    EXPECT_EQ(live.MeldungAnzahl, 3);
    live = qph::ModuleState{};
}

TEST(DesignerPlugin, aPageWithTwoControlsLoadsThroughQUiLoader)
{
    const QByteArray page = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Page</class>
 <widget class="QWidget" name="Page">
  <property name="geometry"><rect><x>0</x><y>0</y><width>2400</width><height>720</height></rect></property>
  <widget class="QuenloParameterHandling::v1::FormControl" name="machine1">
   <property name="geometry"><rect><x>0</x><y>0</y><width>1180</width><height>710</height></rect></property>
   <property name="Maschine"><number>1</number></property>
   <property name="Start"><bool>true</bool></property>
  </widget>
  <widget class="QuenloParameterHandling::v1::FormControl" name="machine2">
   <property name="geometry"><rect><x>1190</x><y>0</y><width>1180</width><height>710</height></rect></property>
   <property name="Maschine"><number>2</number></property>
   <property name="Start"><bool>false</bool></property>
  </widget>
 </widget>
</ui>
)";
    QUiLoader loader;
    // Without the default folders the class can only come from the plugin under test. A plugin
    // path is a folder, so the file name is dropped from the macro's path.
    loader.clearPluginPaths();
    loader.addPluginPath(QFileInfo(QStringLiteral(QPH_DESIGNER_PLUGIN)).absolutePath());
    ASSERT_TRUE(loader.availableWidgets().contains(QLatin1String(qph::designer::kWidgetClass)));
    QBuffer buffer;
    // setData() has to come before open(), since QBuffer ignores it while the buffer is open.
    buffer.setData(page);
    buffer.open(QIODevice::ReadOnly);
    // The loaded form has no parent and belongs to the unique_ptr; both controls are its children
    // and go with it.
    std::unique_ptr<QWidget> form(loader.load(&buffer));
    ASSERT_TRUE(form) << loader.errorString().toStdString();
    QWidget *first = form->findChild<QWidget *>(QStringLiteral("machine1"));
    QWidget *second = form->findChild<QWidget *>(QStringLiteral("machine2"));
    ASSERT_TRUE(first && second);
    EXPECT_STREQ(first->metaObject()->className(), qph::designer::kWidgetClass);
    // The two controls differ in Maschine and in Start, so values shared between them or given to
    // the wrong one would show.
    EXPECT_EQ(first->property("Maschine").toInt(), 1);
    EXPECT_EQ(second->property("Maschine").toInt(), 2);
    EXPECT_TRUE(first->property("Start").toBool());
    EXPECT_FALSE(second->property("Start").toBool());
    EXPECT_EQ(second->geometry(), QRect(1190, 0, 1180, 710));
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform when the application object is built, so this must come before the run
    // below. The offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A page whose pictures are missing shows the loader's message; nobody is there to close it.
    qputenv("QPH_MSGBOX_AUTOCLOSE", "1");
    // Widgets need a QApplication; a QCoreApplication or QGuiApplication would not do.
    return qph::test::runAllTestsWith<QApplication>(argc, argv);
}
