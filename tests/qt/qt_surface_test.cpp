// The control's surface and the platform services of the Qt site.
#include "ports/qt/control_surface.h"
#include "ports/qt/qt_picture.h"
#include "qt_test_support.h"
#include "services/lade_bild.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QMessageBox>
#include <QTimer>

namespace qph::qt::test {
namespace {

using QtSurface = QtSiteTest;

constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kGrey = 0x808080;
// 60138 is 0x00EAEA. The tests expect it on screen as red 234, green 234, blue 0, so a Colour
// holds red in its lowest byte and blue in the third, the reverse of the usual RRGGBB notation.
constexpr Colour kYellow = 60138;

// The cast is unchecked and holds only while the site's surface() really is a ControlSurface. The
// font tests need it to reach drawingFont().
ControlSurface &surfaceOf(QtSite &site) { return static_cast<ControlSurface &>(site.surface()); }

TEST_F(QtSurface, SizeIsInTwips)
{
    Surface &surface = site->surface();
    surface.setWidth(14160);
    // A height that is no whole number of pixels: at 15 twips per pixel 7987.5 gives 532.5. The
    // surface must hand back the exact twips, while the widget takes the truncated 532 pixels.
    surface.setHeight(7987.5f);
    EXPECT_FLOAT_EQ(surface.width(), 14160);
    EXPECT_FLOAT_EQ(surface.height(), 7987.5f);
    EXPECT_EQ(site->widget()->size(), QSize(int(14160 / tppX()), int(7987.5f / tppY())));
    // A negative width raises error 380, which failureOf catches and returns for the comparison.
    EXPECT_EQ(failureOf([&] { surface.setWidth(-15); }).number, 380);
}

TEST_F(QtSurface, DrawingStaysUntilCleared)
{
    Surface &surface = site->surface();
    surface.setWidth(600 * tppX());
    surface.setHeight(300 * tppY());
    surface.setBackColor(kYellow);
    // Column 599 is the last of the 600, so the check on it below shows that a line includes its
    // end point.
    surface.line(0, 0, 599 * tppX(), 0, kWhite);
    // Inside the hidden service box, where no element covers the surface.
    surface.box(160 * tppX(), 20 * tppY(), 200 * tppX(), 60 * tppY(), kGrey);

    for (int pass = 0; pass < 2; ++pass) { // a repaint draws the same
        const QImage frame = site->widget()->grab().toImage();
        EXPECT_EQ(frame.pixelColor(0, 0), QColor(Qt::white));
        EXPECT_EQ(frame.pixelColor(599, 0), QColor(Qt::white));
        EXPECT_EQ(frame.pixelColor(160, 20), QColor(128, 128, 128)); // both corners are on the outline
        EXPECT_EQ(frame.pixelColor(200, 60), QColor(128, 128, 128));
        EXPECT_EQ(frame.pixelColor(180, 60), QColor(128, 128, 128));
        EXPECT_EQ(frame.pixelColor(180, 40), QColor(234, 234, 0)); // inside the outline
        // One pixel right of the box's edge: the outline is a single pixel wide.
        EXPECT_EQ(frame.pixelColor(201, 40), QColor(234, 234, 0));
        site->widget()->update();
    }
    surface.cls();
    const QImage cleared = site->widget()->grab().toImage();
    // Clearing takes away the drawing but keeps the back colour.
    EXPECT_EQ(cleared.pixelColor(0, 0), QColor(234, 234, 0));
    EXPECT_EQ(cleared.pixelColor(160, 20), QColor(234, 234, 0));
}

TEST_F(QtSurface, DrawingOutsideAGrowingSurfaceIsKept)
{
    Surface &surface = site->surface();
    surface.setWidth(100 * tppX());
    surface.setHeight(100 * tppY());
    // The line spans columns 150 to 160 of a surface 100 pixels wide. It may not be clipped to the
    // size at the time of drawing, since column 155 has to show once the surface is 200 wide.
    surface.line(150 * tppX(), 10 * tppY(), 160 * tppX(), 10 * tppY(), kWhite);
    surface.setWidth(200 * tppX());
    EXPECT_EQ(site->widget()->grab().toImage().pixelColor(155, 10), QColor(Qt::white));
}

TEST_F(QtSurface, TextWidthComesFromTheRealFontMetrics)
{
    Surface &surface = site->surface();
    surface.setFontAttribute("Name", Variant("DejaVu Sans"));
    surface.setFontAttribute("Size", Variant(18.0));
    surface.setFontAttribute("Bold", Variant::boolean(True));
    surface.setFontAttribute("Weight", Variant(Int16(700)));
    surface.setFontAttribute("Charset", Variant(Int16(0)));
    // Built on the widget, so that these metrics use the same device resolution as the control's.
    // They count in pixels, hence the factor tppX() below.
    const QFontMetricsF metrics(surfaceOf(*site).drawingFont(), site->widget());
    for (const char *text : {"WWWW", "iiii", "Störung 17: Ventil"}) {
        EXPECT_NEAR(surface.textWidth(text), metrics.horizontalAdvance(QString::fromUtf8(text)) * tppX(), 0.01)
            << text;
    }
    // Four letters each, so a width estimated from the character count alone would fail here.
    EXPECT_GT(surface.textWidth("WWWW"), surface.textWidth("iiii"));
    EXPECT_EQ(surface.textWidth(""), 0);
    // An attribute name the surface does not support raises error 438.
    EXPECT_EQ(failureOf([&] { surface.setFontAttribute("Italic", Variant::boolean(True)); }).number, 438);
}

// Widths are kept between calls; a width kept from before a font change would cut the log's
// rows for the wrong font.
TEST_F(QtSurface, TextWidthFollowsAFontChange)
{
    Surface &surface = site->surface();
    surface.setFontAttribute("Name", Variant("DejaVu Sans"));
    surface.setFontAttribute("Size", Variant(10.0));
    const float small = surface.textWidth("Störung 17: Ventil");
    EXPECT_EQ(surface.textWidth("Störung 17: Ventil"), small);
    surface.setFontAttribute("Size", Variant(20.0));
    // Taken only after the second size is set, because QFontMetricsF keeps the font it was built
    // with.
    const QFontMetricsF metrics(surfaceOf(*site).drawingFont(), site->widget());
    EXPECT_NEAR(surface.textWidth("Störung 17: Ventil"), metrics.horizontalAdvance(QString::fromUtf8("Störung 17: Ventil")) * tppX(),
                0.01);
    // The size doubles from 10 to 20; the factor 1.5 leaves room for widths that do not scale
    // exactly.
    EXPECT_GT(surface.textWidth("Störung 17: Ventil"), 1.5f * small);
}

TEST_F(QtSurface, ThePicturesSizeIsInTwips)
{
    // Width and height differ so that a mix-up of the two would show: at 15 twips per pixel they
    // are 1080 and 720.
    services.writePicture("Standard\\OK_1024.gif", 72, 48, Qt::green);
    const std::string path = services.dir().toStdString() + "/Standard/OK_1024.gif";
    ObjectRef object = site->loadPicture(path);
    // The cast gives null for any other kind of object, and the assertion then ends the test
    // before the pointer is used.
    auto picture = std::dynamic_pointer_cast<QtPicture>(object);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->path(), path);
    EXPECT_FLOAT_EQ(picture->width(), 72 * tppX());
    EXPECT_FLOAT_EQ(picture->height(), 48 * tppY());
    EXPECT_EQ(picture->image().pixelColor(10, 10), QColor(Qt::green));
}

TEST_F(QtSurface, APictureThatCannotBeReadFailsWith481)
{
    services.writeFile("broken.gif", "GIF89a but nothing else");
    // Two ways to fail with the same number: no file at all, and a file that has the GIF signature
    // but no image behind it.
    for (const std::string name : {"missing.gif", "broken.gif"})
        EXPECT_EQ(failureOf([&] { site->loadPicture(services.dir().toStdString() + "/" + name); }).number, 481)
            << name;
}

TEST_F(QtSurface, HeadlessMessageBoxIsLoggedNotShown)
{
    // With the variable unset the box would really open and wait for an OK that nobody presses
    // here.
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("QPH_MSGBOX_AUTOCLOSE"));
    site->messageBox("Picture 'x.gif' can not be loaded !", "QuenloParameterHandling");
    ASSERT_EQ(services.fallback.size(), 1);
    EXPECT_TRUE(services.fallback[0].contains("Picture 'x.gif' can not be loaded !"));
    EXPECT_TRUE(services.fallback[0].contains("QuenloParameterHandling"));
}

// Offscreen nobody sees a box: unasked, the missing picture's message goes to the fallback
// report as with QPH_MSGBOX_AUTOCLOSE, no error report is made of it, and the call returns.
TEST_F(QtSurface, WithoutADisplayTheMissingPictureIsReportedNotShown)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    const QByteArray autoclose = qgetenv("QPH_MSGBOX_AUTOCLOSE");
    qunsetenv("QPH_MSGBOX_AUTOCLOSE");
    // Closes a box that should not be there, so that the fault fails the test instead of hanging it.
    bool boxShown = false;
    QTimer watchdog;
    watchdog.setInterval(100);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                boxShown = true;
                box->done(QMessageBox::Ok);
            }
    });
    watchdog.start();
    const Int16 reportsBefore = ModuleState::current().MeldungAnzahl;
    const ObjectRef picture = LadeBild(*site, "Standard\\missing.gif");
    qputenv("QPH_MSGBOX_AUTOCLOSE", autoclose);
    EXPECT_FALSE(picture);
    EXPECT_FALSE(boxShown);
    ASSERT_EQ(services.fallback.size(), 1);
    EXPECT_TRUE(services.fallback[0].contains("missing.gif' can not be loaded !"))
        << services.fallback[0].toStdString();
    EXPECT_TRUE(services.reports.empty());
    EXPECT_EQ(ModuleState::current().MeldungAnzahl, reportsBefore);
}

TEST_F(QtSurface, MessageBoxWaitsForOkAndCarriesTheTitle)
{
    qputenv("QPH_MSGBOX_AUTOCLOSE", "0"); // asked for, the box shows even offscreen
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::Information;
    qsizetype buttons = 0;
    Qt::TextFormat format = Qt::AutoText;
    // The operator: reads the box and presses OK. The timer runs only inside the box's own event
    // loop, so the box is up whenever it fires.
    QTimer operatorHand;
    operatorHand.setInterval(10);
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box)
                continue;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->buttons().size();
            format = box->textFormat();
            box->button(QMessageBox::Ok)->click();
        }
    });
    operatorHand.start();
    site->messageBox("Picture '<b>x</b>.gif' can not be loaded !", "QuenloParameterHandling");
    qputenv("QPH_MSGBOX_AUTOCLOSE", "1");
    EXPECT_EQ(title, "QuenloParameterHandling");
    EXPECT_EQ(text, "Picture '<b>x</b>.gif' can not be loaded !");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(services.fallback.isEmpty());
}

TEST_F(QtSurface, PumpRunsWhatIsWaiting)
{
    bool ran = false;
    // The queued connection posts the call even within the same thread, so ran stays false until
    // the event queue is worked off.
    QMetaObject::invokeMethod(site->widget(), [&] { ran = true; }, Qt::QueuedConnection);
    site->pumpEvents();
    EXPECT_TRUE(ran);
}

TEST_F(QtSurface, DestroyingTheSiteTerminatesTheControl)
{
    // Starting without any variables makes the control report, so it holds a reporter.
    site->control().set("Start", Variant::boolean(True));
    ASSERT_FALSE(services.reports.empty());
    // The services outlive the site, so the count of closes can still be read afterwards.
    site.reset();
    EXPECT_EQ(services.closes, 1);
}

TEST_F(QtSurface, ServicesComeFromTheRuntime)
{
    // Addresses are compared, not contents: the site must pass on the runtime's own objects rather
    // than copies.
    EXPECT_EQ(&site->files(), &services.files());
    EXPECT_EQ(site->createVariableAccess().get(), &services.variables());
    site->fallbackReport("line");
    EXPECT_EQ(services.fallback, QStringList{"line"});
    // Linked into this program, the control has no library file of its own.
    EXPECT_EQ(site->moduleFileName(), "QuenloParameterHandling");
}

} // namespace
} // namespace qph::qt::test
