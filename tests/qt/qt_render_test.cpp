// The control rendered on the Qt port at each screen width, checked pixel by pixel.
#include "qt_test_support.h"

#include "ports/qt/ink_fitting_label.h"
#include "ports/qt/touch_scroll_bar_style.h"
#include "protocol/handshake.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <functional>
#include <string>

namespace qph::qt::test {
namespace {

const QColor kWhite(255, 255, 255);
const QColor kGrey(128, 128, 128);
const QColor kStateGrey(192, 192, 192); // 12632256
const QColor kYellow(234, 234, 0);      // 60138
const QColor kRed(255, 64, 64);         // 4210943
// The test pictures, one colour each, so that a pixel tells which is shown.
const QColor kServiceColour(200, 0, 200);
const QColor kOkColour(0, 0, 255);
const QColor kRepeatColour(0, 160, 0);

const char *const kOcx = "QuenloParameterHandling";

struct Screen {
    Int16 width;
    float factorX;
    float factorY;
    int smallFont; // the font class sizes of caption lines and log rows, and of value lines
    int largeFont;
};

class QtRender : public QtSiteTest, public ::testing::WithParamInterface<Screen> {
protected:
    static std::string handshake(const char *member) { return qph::protocol::HandshakeName("M1", std::string("_mw_ph_") + member + ">"); }

    // Scaled the way the control scales its design geometry: whole pixels, rounded down.
    int scaledX(float twips) const { return int(std::floor(twips * GetParam().factorX / 15)); }
    int scaledY(float twips) const { return int(std::floor(twips * GetParam().factorY / 15)); }

    void configure(Int16 bitsVs, bool rightToLeft = false)
    {
        const Screen screen = GetParam();
        ASSERT_FLOAT_EQ(tppX(), 15) << "the pixel positions below assume 96 DPI";
        auto &v = services.variables().values;
        v["parameter<.maschinenanzahl>"] = Variant(Int16(1));
        v["parameter<.maschinenbez_1>"] = Variant("M1");
        v["Ch-1.param_client<.formatdatum>"] = Variant(Int16(0));
        v["parameter<.aufloesung>"] = Variant(screen.width);
        v["Ch-1.param_client<.arabisch>"] = Variant::boolean(rightToLeft ? True : False);
        for (const char *member : {"apparat", "auftrag", "status", "button1", "button2", "bits_zs"})
            v[handshake(member)] = Variant(Int16(0));
        v[handshake("bits_vs")] = Variant(bitsVs);

        const std::string w = std::to_string(screen.width);
        const int side = scaledX(900); // two thirds of a key or of the service box
        const std::string own = std::string("Standard\\") + kOcx + "\\" + kOcx;
        services.writePicture("Standard\\MachineSymbol_M1_" + w + ".gif", side, side, Qt::black);
        services.writePicture(own + "_Service_" + w + ".gif", side, side, kServiceColour);
        services.writePicture("Standard\\OK_" + w + ".gif", side, side, kOkColour);
        services.writePicture(own + "_Repeat_" + w + ".gif", side, side, kRepeatColour);
    }

    QImage start(Int16 bitsVs, bool rightToLeft = false)
    {
        configure(bitsVs, rightToLeft);
        site->control().set("Maschine", Variant(Int16(1)));
        site->control().set("Start", Variant::boolean(True));
        return site->widget()->grab().toImage();
    }

    // The log row LogText(k).
    QLabel *row(int k) const;

    // Twelve rows in the log, the view on the first five, the control shown as on a panel; the
    // log's scroll bar.
    QScrollBar *startWithTwelveRows()
    {
        QByteArray lines;
        for (int n = 1; n <= 12; ++n)
            lines += "Meldung " + QByteArray::number(n) + "\r\n";
        services.writeFile("qph_errors.log", lines);
        start(0);
        site->widget()->show();
        return qobject_cast<QScrollBar *>(site->elementWidget("LogScrollBar"));
    }

    // The centre of a key or box in surface pixels.
    QPoint centreOf(const char *name) const
    {
        QWidget *w = site->elementWidget(name);
        return w->mapTo(site->widget(), w->rect().center());
    }
};

TEST_P(QtRender, TheControlTakesItsScaledDesignSize)
{
    start(0);
    EXPECT_EQ(site->widget()->size(), QSize(int(17700 * GetParam().factorX / 15), int(10650 * GetParam().factorY / 15)));
    EXPECT_TRUE(services.fallback.isEmpty()) << services.fallback.join("\n").toStdString();
}

TEST_P(QtRender, TextsTakeTheFontClassOfTheirWidth)
{
    start(0);
    const auto classFont = [&](int size) { return services.fontClass("LSU" + QString::number(size), QFont()); };
    for (const char *name : {"LogText(1)", "LogText(5)", "AuftragBeschr", "StatusBeschr"})
        EXPECT_EQ(site->elementWidget(name)->font(), classFont(GetParam().smallFont)) << name;
    for (const char *name : {"Auftrag", "Status", "Antwort1Beschr"})
        EXPECT_EQ(site->elementWidget(name)->font(), classFont(GetParam().largeFont)) << name;
}

TEST_P(QtRender, RightToLeftModeShowsTheTextsAtTheRight)
{
    services.setText("de", "@QuenloParameterHandling.State.0", "Bereit");
    const QImage frame = start(0, true);
    QWidget *state = site->elementWidget("Status");
    const QRect area(state->mapTo(site->widget(), QPoint(0, 0)), state->size());
    int first = area.right();
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (frame.pixelColor(x, y) != kStateGrey && x < first)
                first = x;
    EXPECT_GT(first, area.center().x());
}

TEST_P(QtRender, AContainerResizeIsAnsweredWithTheDesignSize)
{
    start(0);
    const QSize design = site->widget()->size();
    site->widget()->show(); // a hidden widget hears of its resize only when shown
    site->widget()->resize(300, 200);
    EXPECT_EQ(site->widget()->size(), design);
}

TEST_P(QtRender, TheControlMeasuresWithTheFontItsRowsShow)
{
    start(0);
    QLabel *row = qobject_cast<QLabel *>(site->elementWidget("LogText(1)"));
    ASSERT_TRUE(row);
    const QFontMetricsF rowMetrics(row->font(), row);
    for (const char *text : {"Ventil 3 offen", "WWWWWW", "iiiiii"})
        EXPECT_NEAR(site->surface().textWidth(text), rowMetrics.horizontalAdvance(QString::fromUtf8(text)) * tppX(), 0.01)
            << text;
    EXPECT_GT(site->surface().textWidth("WWWWWW"), site->surface().textWidth("iiiiii"));
}

TEST_P(QtRender, TheRaisedFrameIsLitTopLeftAndShadedBottomRight)
{
    const QImage frame = start(0);
    const int right = frame.width() - 1;
    const int bottom = frame.height() - 1;
    EXPECT_EQ(frame.pixelColor(0, 0), kWhite);
    EXPECT_EQ(frame.pixelColor(0, bottom / 2), kWhite);
    EXPECT_EQ(frame.pixelColor(right / 2, 0), kWhite);
    EXPECT_EQ(frame.pixelColor(right, bottom), kGrey);
    EXPECT_EQ(frame.pixelColor(right, bottom / 2), kGrey);
    EXPECT_EQ(frame.pixelColor(right / 2, bottom), kGrey);
    // 1024 and 1280 draw the double frame, 800 the single one.
    const bool doubled = GetParam().width != 800;
    EXPECT_EQ(frame.pixelColor(1, bottom / 2), doubled ? kWhite : kStateGrey);
    EXPECT_EQ(frame.pixelColor(right - 1, bottom / 2), doubled ? kGrey : kStateGrey);
    EXPECT_EQ(frame.pixelColor(right / 2, bottom - 1), doubled ? kGrey : kStateGrey);
}

TEST_P(QtRender, TheRequestWordColoursTheControl)
{
    const std::pair<Int16, QColor> cases[] = {{0, kStateGrey}, {2, kYellow}, {4, kRed}, {6, kRed}};
    for (const auto &[bits, colour] : cases) {
        services.variables().values[handshake("bits_vs")] = Variant(bits);
        const QImage frame = start(bits);
        // The margin between frame and boxes, and the free end of the state line.
        EXPECT_EQ(frame.pixelColor(3, frame.height() / 2), colour) << bits;
        QWidget *state = site->elementWidget("Status");
        const QPoint end = state->mapTo(site->widget(), QPoint(state->width() - 3, state->height() / 2));
        EXPECT_EQ(frame.pixelColor(end), colour) << bits;
        EXPECT_EQ(frame.pixelColor(centreOf("LogPic")), colour) << bits; // hidden: the surface shows
    }
}

TEST_P(QtRender, TheServiceBoxShowsOnlyWithBit4)
{
    for (const Int16 bits : {Int16(0), Int16(2), Int16(16), Int16(18)}) {
        const QImage frame = start(bits);
        const bool shown = (bits & 16) != 0;
        EXPECT_EQ(!site->elementWidget("ServicePic")->isHidden(), shown) << bits;
        EXPECT_EQ(frame.pixelColor(centreOf("ServicePic")) == kServiceColour, shown) << bits;
    }
}

TEST_P(QtRender, AnOfferedKeySitsInTheUpperAnswerRow)
{
    const int upper = scaledY(7800);
    const int lower = scaledY(9225);
    struct Case {
        Int16 bits;
        const char *upperKey;
        QColor upperColour;
        bool lowerShown;
    };
    const Case cases[] = {{8, "Antwort1", kOkColour, false},
                          {32, "Antwort2", kRepeatColour, false},
                          {40, "Antwort1", kOkColour, true}};
    for (const Case &c : cases) {
        const QImage frame = start(c.bits);
        QWidget *key = site->elementWidget(c.upperKey);
        EXPECT_FALSE(key->isHidden()) << c.bits;
        EXPECT_EQ(key->y(), upper) << c.bits;
        const QPoint upperCentre(scaledX(16275 + 675), upper + scaledY(1350) / 2);
        const QPoint lowerCentre(upperCentre.x(), lower + scaledY(1350) / 2);
        EXPECT_EQ(frame.pixelColor(upperCentre), c.upperColour) << c.bits;
        EXPECT_EQ(frame.pixelColor(lowerCentre), c.lowerShown ? kRepeatColour : kStateGrey) << c.bits;
        const char *caption = c.upperKey == std::string("Antwort1") ? "Antwort1Beschr" : "Antwort2Beschr";
        EXPECT_FALSE(site->elementWidget(caption)->isHidden()) << c.bits;
        EXPECT_EQ(site->elementWidget(caption)->y(), upper) << c.bits;
    }
}

QLabel *QtRender::row(int k) const
{
    return qobject_cast<QLabel *>(site->elementWidget("LogText(" + std::to_string(k) + ")"));
}

// How many columns of a widget's area in the frame hold something other than the state colour.
int inkColumns(const QImage &frame, const QRect &area, const QColor &background)
{
    int columns = 0;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (frame.pixelColor(x, y) != background) {
                ++columns;
                break;
            }
    return columns;
}

TEST_P(QtRender, TheLogBoxShowsTheFilesRowsAsPlainText)
{
    services.setText("de", "@QuenloParameterHandling.Err.1", "Ventil klemmt");
    services.writeFile("qph_errors.log", "2004-03-01 08:15:07;@QuenloParameterHandling.Err.1!\r\n<b>x</b>\r\n");
    const QImage frame = start(0);
    EXPECT_FALSE(site->elementWidget("LogPic")->isHidden());
    EXPECT_FALSE(site->elementWidget("LogScrollBar")->isHidden());
    EXPECT_EQ(row(1)->text(), "03-01-2004 - 08:15:07;Ventil klemmt");
    EXPECT_EQ(row(2)->text(), "<b>x</b>");
    EXPECT_EQ(row(2)->textFormat(), Qt::PlainText);
    for (int k = 3; k <= 5; ++k)
        EXPECT_EQ(row(k)->text(), "") << k;

    auto areaOf = [&](int k) { return QRect(row(k)->mapTo(site->widget(), QPoint(0, 0)), row(k)->size()); };
    // The markup shows as its eight characters, far wider than a bold "x" would be.
    const QFontMetricsF metrics(row(2)->font(), row(2));
    EXPECT_GT(inkColumns(frame, areaOf(2), kStateGrey), 3 * metrics.horizontalAdvance("x"));
    EXPECT_GT(inkColumns(frame, areaOf(1), kStateGrey), 0);
    EXPECT_EQ(inkColumns(frame, areaOf(3), kStateGrey), 0);
}

TEST_P(QtRender, TheOperatorScrollsTheLog)
{
    QByteArray lines;
    for (int n = 1; n <= 8; ++n)
        lines += "Meldung " + QByteArray::number(n) + "\r\n";
    services.writeFile("qph_errors.log", lines);
    start(0);
    // Eight rows: the view starts on the first five; each step down moves it by one row.
    auto *bar = qobject_cast<QScrollBar *>(site->elementWidget("LogScrollBar"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->maximum(), 8);
    EXPECT_EQ(bar->value(), 1);
    EXPECT_EQ(row(1)->text(), "Meldung 1");
    for (int step = 0; step < 3; ++step)
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(row(1)->text(), "Meldung 4");
    EXPECT_EQ(row(5)->text(), "Meldung 8");
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(row(1)->text(), "Meldung 1");
}

TEST_P(QtRender, ALanguageChangeShowsTheLogInTheNewLanguage)
{
    services.setText("de", "@QuenloParameterHandling.Err.1", "Ventil klemmt");
    services.setText("en", "@QuenloParameterHandling.Err.1", "Valve stuck");
    services.writeFile("qph_errors.log", "Fehler: @QuenloParameterHandling.Err.1!\r\n");
    start(0);
    EXPECT_EQ(row(1)->text(), "Fehler: Ventil klemmt");
    services.setLanguage("en");
    EXPECT_EQ(row(1)->text(), "Fehler: Valve stuck");
}

// A wheel event as the window system delivers it, so that it travels from the row to its box.
void turnWheel(QWidget *over, int angle)
{
    const QPoint at = over->rect().center();
    QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(over, &wheel);
}

TEST_P(QtRender, ADragOrTheWheelOverTheRowsScrollsTheLogThroughItsBar)
{
    QScrollBar *bar = startWithTwelveRows();
    ASSERT_TRUE(bar);
    const int rowHeight = row(1)->height();
    ASSERT_GT(rowHeight, 0);

    // A drag from the third row: pressed there, moved by `moves` pixels each (up is negative),
    // then let go. The first row shown tells where the control's view stands.
    auto drag = [&](std::initializer_list<int> moves) {
        QPoint at = row(3)->rect().center();
        QTest::mousePress(row(3), Qt::LeftButton, {}, at);
        for (int dy : moves) {
            at.ry() += dy;
            QTest::mouseMove(row(3), at);
        }
        QTest::mouseRelease(row(3), Qt::LeftButton, {}, at);
    };
    // A finger on a touch screen: the window system's touch points, which no widget here takes,
    // so Qt hands them on as a mouse drag.
    static QPointingDevice *const screen = QTest::createTouchDevice();
    auto swipe = [&](int dy) {
        QPoint at = row(3)->rect().center();
        QTest::touchEvent(row(3), screen).press(0, at);
        for (int part = 1; part <= 4; ++part)
            QTest::touchEvent(row(3), screen).move(0, at + QPoint(0, dy * part / 4));
        QTest::touchEvent(row(3), screen).release(0, at + QPoint(0, dy));
    };
    struct Case {
        const char *gesture;
        std::function<void()> act;
        const char *firstRow;
    };
    const Case cases[] = {
        {"a drag up by less than a row", [&] { drag({-(rowHeight - 1)}); }, "Meldung 1"},
        {"a drag up by one row", [&] { drag({-rowHeight}); }, "Meldung 2"},
        {"a drag up by three rows and a half, in small moves",
         [&] { drag({-rowHeight / 2, -rowHeight, -rowHeight, -rowHeight}); }, "Meldung 5"},
        {"a drag down by two rows", [&] { drag({2 * rowHeight}); }, "Meldung 3"},
        {"a drag that goes up and comes back", [&] { drag({-2 * rowHeight, 2 * rowHeight}); }, "Meldung 3"},
        {"a drag far past the bar's end (the last row alone in view), then one row back",
         [&] { drag({-20 * rowHeight, rowHeight}); }, "Meldung 11"},
        {"a wheel notch away from the operator", [&] { turnWheel(row(2), 120); }, "Meldung 10"},
        {"a notch towards the operator", [&] { turnWheel(row(4), -120); }, "Meldung 11"},
        {"two half notches away", [&] { turnWheel(row(1), 60); turnWheel(row(1), 60); }, "Meldung 10"},
        {"three notches away at once", [&] { turnWheel(row(5), 360); }, "Meldung 7"},
        {"a finger's swipe up by two rows", [&] { swipe(-2 * rowHeight); }, "Meldung 9"},
        {"a swipe down by one row", [&] { swipe(rowHeight); }, "Meldung 8"},
    };
    for (const Case &c : cases) {
        c.act();
        EXPECT_EQ(row(1)->text().toStdString(), c.firstRow) << c.gesture;
        // The bar stands where the control's view does: the control heard the bar's move.
        EXPECT_EQ(bar->value(), QString(c.firstRow).section(' ', 1).toInt()) << c.gesture;
    }
    EXPECT_TRUE(services.reports.empty());
}

// WCAG's contrast ratio of two colours: 1 for equal ones, 21 for black on white.
double contrast(const QColor &a, const QColor &b)
{
    auto luminance = [](const QColor &c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_P(QtRender, TheScrollBarHasArrowKeysAsLongAsItIsWideAndAThumbThatStandsOut)
{
    QScrollBar *bar = startWithTwelveRows();
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->width(), scaledX(16800 + 825) - scaledX(16800));
    const QImage frame = bar->grab().toImage();
    const int middle = bar->width() / 2;

    // The upper key: the key's face from its lit edge down to its shaded one, read beside the arrow.
    int key = 1;
    while (key < frame.height() && frame.pixelColor(2, key) == TouchScrollBarStyle::kKeyFace)
        ++key;
    ++key; // its shaded edge
    EXPECT_GE(key, bar->width() * 9 / 10) << "the key is " << key << " of " << bar->width() << " pixels";
    EXPECT_LE(key, bar->width());
    // The arrow on it is drawn large: a fifth of the key's length at least.
    int arrowRows = 0;
    for (int y = 0; y < key; ++y)
        arrowRows += frame.pixelColor(middle, y).value() < 96;
    EXPECT_GE(arrowRows, key / 5);

    // A press at the key's far end is a press on the key: one row back.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_EQ(row(1)->text(), "Meldung 3");
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(middle, key - 2));
    EXPECT_EQ(row(1)->text(), "Meldung 2");

    // The thumb stands below the upper key (the view is near the top), the track above the lower key.
    const QImage now = bar->grab().toImage();
    const QColor thumb = now.pixelColor(middle, key + 2);
    const QColor track = now.pixelColor(middle, now.height() - key - 3);
    EXPECT_GE(contrast(thumb, track), 3.0) << thumb.name().toStdString() << " on " << track.name().toStdString();
    EXPECT_GE(contrast(track, kStateGrey), 1.3) << "the track must show against the control's grey";
}

// The ink of an image's area: the first and the last pixel row that hold something other than
// the background, or -1 and -1.
std::pair<int, int> inkRows(const QImage &image, const QColor &background)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

TEST_P(QtRender, MarksAboveTheLettersOfALogRowStayInsideItsBox)
{
    struct Case {
        const char *language;
        const char *text;
        const char *plain; // a text of the same language without such marks
    };
    // The hamza of "بدأ" and the dots of "Ü" rise above the font's ascent; English is the control case.
    const Case cases[] = {{"ar", "بدأ تشغيل الخط", "تم تحميل"},
                          {"de", "Übertragung gestört", "Linie gestartet"},
                          {"en", "Line started", "Line stopped"}};
    for (const Case &c : cases) {
        services.setText(c.language, "@QuenloParameterHandling.Err.5", QString::fromUtf8(c.text));
        services.setText(c.language, "@QuenloParameterHandling.Err.1", QString::fromUtf8(c.plain));
        services.setLanguage(c.language);
        services.writeFile("qph_errors.log", "2004-03-01 08:15:07;@QuenloParameterHandling.Err.5!\r\n"
                                             "2004-03-01 08:16:07;@QuenloParameterHandling.Err.1!\r\n");
        start(0, std::string(c.language) == "ar");
        ASSERT_TRUE(row(1)->text().endsWith(QString::fromUtf8(c.text))) << c.language;
        // A row's ink: its first and last pixel rows, and whether all of it shows, against the same
        // text drawn where nothing cuts it.
        struct Ink {
            int top;
            int bottom;
            bool whole;
        };
        auto inkOf = [&](QLabel *label) {
            const auto [top, bottom] = inkRows(label->grab().toImage(), kStateGrey);
            QImage free(label->width(), 4 * label->height(), QImage::Format_RGB32);
            free.fill(kStateGrey);
            {
                QPainter p(&free);
                p.setFont(label->font());
                p.drawText(QPoint(0, 2 * label->height()), label->text());
            }
            const auto [freeTop, freeBottom] = inkRows(free, kStateGrey);
            const bool whole = bottom < label->height() && bottom - top == freeBottom - freeTop;
            return Ink{top, bottom, whole};
        };
        const Ink marked = inkOf(row(1));
        const Ink plain = inkOf(row(2));
        EXPECT_GE(marked.top, 1) << c.language << ": the box's top pixel row holds ink";
        EXPECT_TRUE(marked.whole) << c.language << ": ink was cut";
        EXPECT_TRUE(plain.whole) << c.language << ": the plain row's ink was cut";

        // The list keeps its baseline where it can: the plain row moves with the marked one as far
        // as its own ink lets it, and a language without such marks stands where Qt puts it.
        auto shiftOf = [&](int k) { return qobject_cast<InkFittingLabel *>(row(k))->inkShift(); };
        EXPECT_LE(shiftOf(2), shiftOf(1)) << c.language;
        if (shiftOf(2) < shiftOf(1)) {
            EXPECT_EQ(plain.bottom, row(2)->height() - 1) << c.language << ": the plain row stopped short";
        }
        if (std::string(c.language) == "en") {
            EXPECT_EQ(shiftOf(1), 0);
            EXPECT_EQ(shiftOf(2), 0);
        }
    }
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A display pass paints each changed row once; the rows beside a row are painted again only where
// the shift they share changes, as when a line with a hamza comes into view below them.
TEST_P(QtRender, EachChangedRowIsPaintedOnceAndAgainOnlyWhereItsShiftChanges)
{
    services.setText("de", "@QuenloParameterHandling.Err.5", QString::fromUtf8("بدأ تشغيل الخط"));
    QByteArray lines;
    for (int n = 1; n <= 12; ++n)
        lines += n == 7 ? QByteArray("Fehler: @QuenloParameterHandling.Err.5!\r\n")
                        : "Meldung " + QByteArray::number(n) + "\r\n";
    services.writeFile("qph_errors.log", lines);
    start(0);
    site->widget()->show();
    QCoreApplication::processEvents();
    auto *bar = qobject_cast<QScrollBar *>(site->elementWidget("LogScrollBar"));
    ASSERT_TRUE(bar);
    auto shiftOf = [&](int k) { return qobject_cast<InkFittingLabel *>(row(k))->inkShift(); };
    // Each step shows five new rows: plain ones, then the marked line in the last row (the rows
    // above, painted before it came, move down with it), then the marked line one row higher.
    for (const int markedRow : {0, 5, 4}) {
        std::vector<int> shiftBefore;
        std::vector<std::unique_ptr<PaintCounter>> counters;
        for (int k = 1; k <= 5; ++k) {
            shiftBefore.push_back(shiftOf(k));
            counters.push_back(std::make_unique<PaintCounter>(row(k)));
        }
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCoreApplication::processEvents();
        for (int k = 1; k <= 5; ++k) {
            const bool paintedBeforeItsShiftChanged = k < markedRow && shiftOf(k) != shiftBefore[k - 1];
            EXPECT_EQ(counters[k - 1]->paints, paintedBeforeItsShiftChanged ? 2 : 1)
                << "row " << k << ", marked row " << markedRow;
        }
    }
    EXPECT_GT(shiftOf(4), 0) << "the marked line does not move down";
}

INSTANTIATE_TEST_SUITE_P(Widths, QtRender,
                         ::testing::Values(Screen{1280, 1.0f, 1.0f, 18, 22}, Screen{1024, 0.8f, 0.75f, 13, 16},
                                           Screen{800, 0.625f, 0.5859375f, 10, 12}),
                         [](const auto &info) { return std::to_string(info.param.width); });

} // namespace
} // namespace qph::qt::test
