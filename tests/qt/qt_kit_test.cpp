// The kit's elements as the control addresses them: names, dispatch ids, twips, events.
#include "ports/qt/control_surface.h"
#include "ports/qt/qt_picture.h"
#include "qt_test_support.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <vector>

namespace qph::qt::test {
namespace {

using QtKit = QtSiteTest;

// An element of our own on the control's surface, recording what it raises.
struct Recorder {
    std::vector<std::vector<Variant>> events;
    // The lambda holds a pointer to this recorder, so the recorder must stay where it is, neither
    // copied nor moved away, for as long as the element can raise events.
    ElementEvent handler()
    {
        // A span is just a view of the caller's arguments, so they are copied into a vector of
        // their own to be compared after the event has returned.
        return [this](std::span<Variant> args) { events.emplace_back(args.begin(), args.end()); };
    }
};

// Builds the design that createElement takes. The geometry is in twips: at 96 DPI, 15 twips to the
// pixel, the element stands 10 pixels in from the left and the top and measures 40 by 40, large
// enough for the mouse clicks below. A test that needs other fields changes them on the returned
// copy.
ElementDesign designOf(const char *name, ElementKind kind, ElementEvent event)
{
    ElementDesign design;
    design.name = name;
    design.kind = kind;
    design.geometry = {150, 150, 600, 600};
    design.event = std::move(event);
    return design;
}

TEST_F(QtKit, ElementsCarryTheKitsClassNames)
{
    // The class name belongs to the kind of element, not to its name: a member of a control array
    // such as LogText(3) and a single text such as Auftrag report the same class.
    const std::pair<const char *, const char *> cases[] = {
        {"LogScrollBar", "ScrollBar"}, {"LogPic", "VWSPicBox"},     {"LogText(3)", "VWSIndex"},
        {"Auftrag", "VWSIndex"},       {"Antwort1", "VWSKey"},       {"Timer", "Timer"},
        {"ServiceSym", "Image"},       {"VWSLanguage", "VWSLangSelect"},
    };
    for (const auto &[name, className] : cases)
        EXPECT_EQ(element(name).className(), className) << name;
}

TEST_F(QtKit, GeometryIsInTwipsRelativeToTheContainer)
{
    // An inch has 1440 twips, so 96 DPI gives 15 twips per pixel. This is an assertion because the
    // expectations below convert with the same factor and would mean nothing if it were off.
    ASSERT_FLOAT_EQ(tppX(), 1440.0f / site->widget()->logicalDpiX());
    QLabel *row = widget<QLabel>("LogText(2)");
    ASSERT_TRUE(row);
    // The row's coordinates count from LogPic's corner, so the parent has to be right before the
    // position can be. At 96 DPI the expected rectangle is 2, 32, 1107, 30 pixels.
    EXPECT_EQ(row->parentWidget(), site->elementWidget("LogPic"));
    // 30, 480, 16605, 450 twips inside LogPic.
    EXPECT_EQ(row->geometry(), QRect(qRound(30 / tppX()), qRound(480 / tppY()), qRound(16605 / tppX()),
                                     qRound(450 / tppY())));

    AutomationObject &status = element("Status");
    // 6918.75 twips are 461.25 pixels at 96 DPI, so the widget lands on pixel 461. Converting that
    // back would give 6915, which is why the element has to keep the value it was given. A float
    // holds 6918.75 exactly, so the comparison needs no tolerance.
    status.set("Top", Variant(6918.75f));
    EXPECT_EQ(status.get("Top"), Variant(6918.75f)); // what was set, not the pixel it landed on
    EXPECT_EQ(widget<QLabel>("Status")->y(), int(6918.75f / tppY()));
    // 380 is Visual Basic's "Invalid property value"; a negative size is refused with it.
    EXPECT_EQ(failureOf([&] { status.set("Width", Variant(Int16(-1))); }).number, 380);
}

TEST_F(QtKit, VisibleFollowsTheDesignAndTheControl)
{
    EXPECT_EQ(element("LogPic").get("Visible"), Variant::boolean(False));
    // isHidden reads the widget's own flag. isVisible would also depend on whether the ancestors
    // are on screen.
    EXPECT_TRUE(site->elementWidget("LogPic")->isHidden());
    EXPECT_EQ(element("AuftragPic").get("Visible"), Variant::boolean(True));
    element("LogPic").set("Visible", Variant::boolean(True));
    EXPECT_FALSE(site->elementWidget("LogPic")->isHidden());
}

TEST_F(QtKit, MembersAnElementLacksFailWith438)
{
    // 438 is Visual Basic's "Object doesn't support this property or method". Each element is
    // asked both ways a member can be addressed, by a name and by a dispatch id, here one that
    // none of them has.
    for (const char *name : {"LogScrollBar", "LogPic", "Auftrag", "Antwort1", "Timer", "ServiceSym", "VWSLanguage"}) {
        AutomationObject &e = element(name);
        EXPECT_EQ(failureOf([&] { e.get("Caption"); }).number, 438) << name;
        EXPECT_EQ(failureOf([&] { e.set(Member(Int32(99)), Variant(Int16(1))); }).number, 438) << name;
    }
    // Fonts belong to language texts and keys only.
    EXPECT_EQ(failureOf([&] { element("LogPic").get(Member(dispid::StdFont)); }).number, 438);
}

TEST_F(QtKit, LanguageTextShowsItsIdentifiersTextAsPlainText)
{
    services.setText("de", "@QuenloParameterHandling.10", "Auftrag");
    const std::pair<const char *, const char *> cases[] = {
        {"@QuenloParameterHandling.10", "Auftrag"},
        {"@QuenloParameterHandling.99", "@QuenloParameterHandling.99"}, // unknown: shown as it stands
        {"Ventil 3", "Ventil 3"},
        {"<b>x</b>", "<b>x</b>"},
    };
    AutomationObject &caption = element("AuftragBeschr");
    QLabel *label = widget<QLabel>("AuftragBeschr");
    // One element takes all the cases in turn, so each text also has to replace the one before it.
    // Reading the property gives back the identifier, not the text on show.
    for (const auto &[id, shown] : cases) {
        caption.set(Member(dispid::TextId), Variant(id));
        EXPECT_EQ(label->text(), QString::fromUtf8(shown)) << id;
        EXPECT_EQ(caption.get(Member(dispid::TextId)), Variant(id));
    }
    // QLabel::text returns the string as it was set, whatever the format, so the comparison above
    // cannot tell whether "<b>x</b>" would be drawn as markup. The format settles that.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(QtKit, LanguageTextsFollowALanguageChange)
{
    services.setText("de", "@QuenloParameterHandling.20", "Apparat");
    services.setText("en", "@QuenloParameterHandling.20", "Unit");
    element("ApparatBeschr").set(Member(dispid::TextId), Variant("@QuenloParameterHandling.20"));
    EXPECT_EQ(widget<QLabel>("ApparatBeschr")->text(), "Apparat");
    // The identifier is not set again after this; the element has to look its text up anew by
    // itself.
    services.setLanguage("en");
    EXPECT_EQ(widget<QLabel>("ApparatBeschr")->text(), "Unit");
}

TEST_F(QtKit, ColoursAreGivenAs00BBGGRR)
{
    AutomationObject &text = element("Auftrag");
    // 4210943 is 0x4040FF. Red is the lowest byte, 255, followed by green, 64, and blue, 64.
    // Reading it as RRGGBB would swap red and blue.
    text.set(Member(dispid::BackColor), Variant(Int32(4210943)));
    EXPECT_EQ(text.get(Member(dispid::BackColor)), Variant(Int32(4210943)));
    EXPECT_EQ(widget<QLabel>("Auftrag")->palette().color(QPalette::Window), QColor(255, 64, 64));

    // The picture box takes its colour under another dispatch id than the texts do. 60138 is
    // 0x00EAEA: red 234, green 234, blue 0.
    element("AuftragPic").set(Member(dispid::StdBackColor), Variant(Int32(60138)));
    EXPECT_EQ(widget<QFrame>("AuftragPic")->palette().color(QPalette::Window), QColor(234, 234, 0));
    // The kit's texts and boxes start white.
    EXPECT_EQ(element("Status").get(Member(dispid::BackColor)), Variant(Int32(16777215)));
}

TEST_F(QtKit, FontObjectReadsByNameAndById)
{
    ObjectRef font = toObject(element("LogText(1)").get(Member(dispid::StdFont)));
    // The element keeps its font object: callers may hold on to what they read.
    EXPECT_EQ(toObject(element("LogText(1)").get("Font")), font);
    const std::tuple<const char *, Int32, Variant> cases[] = {
        {"Name", dispid::FontName, Variant("Lucida Sans Unicode")},
        {"Size", dispid::FontSize, Variant(18.0)},
        {"Bold", dispid::FontBold, Variant::boolean(True)},
        {"Weight", dispid::FontWeight, Variant(Int16(700))},
        {"Charset", dispid::FontCharset, Variant(Int16(0))},
    };
    // Each property is read by name and by id, and both have to reach the same value.
    for (const auto &[name, id, expected] : cases) {
        EXPECT_EQ(font->get(name), expected) << name;
        EXPECT_EQ(font->get(Member(id)), expected) << name;
    }
    EXPECT_EQ(failureOf([&] { font->get("Italic"); }).number, 438);
}

TEST_F(QtKit, FontClassGivesTheRowTheClassFontAndItsFontObjectReadsIt)
{
    AutomationObject &row = element("LogText(1)");
    row.set("FontClass", Variant("LSU13"));
    // The expected font comes from the same service that resolves font classes for the control, so
    // the test does not depend on how a class is made up.
    const QFont expected = services.fontClass("LSU13", QFont());
    EXPECT_EQ(widget<QLabel>("LogText(1)")->font(), expected);
    EXPECT_EQ(row.get("FontClass"), Variant("LSU13"));
    // The previous test reads "Lucida Sans Unicode" and 18 from this row's design font. The font
    // object has to report the class font instead once a class is set.
    ObjectRef font = toObject(row.get("Font"));
    EXPECT_EQ(font->get("Name"), Variant("DejaVu Sans"));
    EXPECT_EQ(toInteger(font->get("Size")), 13);
}

TEST_F(QtKit, FontSizeSetThroughTheFontObjectChangesTheKey)
{
    ObjectRef font = toObject(element("Antwort1").get("Font"));
    // The font object is no detached copy: a size written to it has to reach the widget of the key
    // it was read from.
    font->set("Size", Variant(Int16(40)));
    EXPECT_DOUBLE_EQ(widget<QPushButton>("Antwort1")->font().pointSizeF(), 40.0);
    EXPECT_EQ(failureOf([&] { font->set("Size", Variant(Int16(0))); }).number, 380);
}

// The column of the leftmost and rightmost ink of a label's text.
std::pair<int, int> inkColumns(QWidget *w)
{
    const QImage image = w->grab().toImage();
    // The top left pixel stands for the background, so the text must leave that corner free.
    const QRgb background = image.pixel(0, 0);
    // Without any ink these starting values remain, and first is greater than last. The caller's
    // ASSERT_LE catches that case before it compares sides.
    int first = image.width(), last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

TEST_F(QtKit, AlignmentPlacesTheTextAndRightToLeftFormsMirrorIt)
{
    AutomationObject &text = element("Status");
    QLabel *label = widget<QLabel>("Status");
    // "Ventil" is no known identifier and shows as it stands. It is short enough to fit into one
    // half of the label, which the checks below rely on.
    text.set(Member(dispid::TextId), Variant("Ventil"));
    const int middle = label->width() / 2;
    // 0 is left and 1 is right; 3 and 4 are their right-to-left counterparts, so 3 stands at the
    // right and 4 at the left. 2, centred, is checked after the loop.
    const std::pair<Int16, bool> cases[] = {{0, true}, {1, false}, {3, false}, {4, true}};
    for (const auto &[alignment, atLeft] : cases) {
        text.set("Alignment", Variant(alignment));
        EXPECT_EQ(text.get("Alignment"), Variant(alignment));
        const auto [first, last] = inkColumns(label);
        ASSERT_LE(first, last);
        // All of the ink has to lie on one side of the middle, so a centred text fails either way.
        if (atLeft)
            EXPECT_LT(last, middle) << alignment;
        else
            EXPECT_GT(first, middle) << alignment;
    }
    text.set("Alignment", Variant(Int16(2)));
    const auto [first, last] = inkColumns(label);
    // The ink of a text is rarely centred to the pixel, since its first and last letters have
    // unequal bearings, hence the tolerance of 3 pixels.
    EXPECT_NEAR((first + last) / 2.0, label->width() / 2.0, 3);
    EXPECT_EQ(failureOf([&] { text.set("Alignment", Variant(Int16(6))); }).number, 380);
}

TEST_F(QtKit, KeyRaisesOnePressPerOperatorPress)
{
    Recorder presses;
    ObjectRef key = site->createElement(designOf("TestKey", ElementKind::Key, presses.handler()));
    auto *button = widget<QPushButton>("TestKey");
    ASSERT_TRUE(button);
    // A click is a press and a release together, so two clicks have to give two events, not four.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses.events.size(), 2u);
    EXPECT_TRUE(presses.events[0].empty());
}

TEST_F(QtKit, KeyShowsItsPictureOrNone)
{
    // The file is named with backslashes, as the control does, below the services' directory; the
    // load that follows uses the full path with forward slashes.
    services.writePicture("Standard\\OK_1280.gif", 40, 30, Qt::blue);
    ObjectRef picture = site->loadPicture(services.dir().toStdString() + "/Standard/OK_1280.gif");
    AutomationObject &key = element("Antwort1");
    key.set(Member(dispid::KeyPicture), Variant(picture));
    EXPECT_EQ(key.get(Member(dispid::KeyPicture)), Variant(picture));
    EXPECT_FALSE(widget<QPushButton>("Antwort1")->icon().isNull());
    // The icon takes the picture's own size. A push button left to itself would draw it at the
    // style's icon size.
    EXPECT_EQ(widget<QPushButton>("Antwort1")->iconSize(), QSize(40, 30));
    key.set(Member(dispid::KeyPicture), Variant::nothing());
    EXPECT_TRUE(widget<QPushButton>("Antwort1")->icon().isNull());
    // 424 is Visual Basic's "Object required": a file name is not accepted in place of a picture
    // object.
    EXPECT_EQ(failureOf([&] { key.set(Member(dispid::KeyPicture), Variant("OK.gif")); }).number, 424);
}

// The control loads its pictures anew for each request; a picture a new load replaces, shown and
// painted, must leave nothing behind: neither the picture object nor its pixels (a pixmap or a
// cached icon rendering sharing them).
TEST_F(QtKit, ReplacedPicturesAreReleased)
{
    struct Case {
        const char *element;
        Member member;
    };
    const Case cases[] = {{"Antwort1", Member(dispid::KeyPicture)}, {"ServiceSym", Member("Picture")}};
    services.writePicture("Standard\\A.gif", 40, 30, Qt::blue);
    services.writePicture("Standard\\B.gif", 30, 40, Qt::red);
    // Two files of different size and colour take turns, so each request really replaces the
    // picture shown.
    const std::string files[] = {services.dir().toStdString() + "/Standard/A.gif",
                                 services.dir().toStdString() + "/Standard/B.gif"};
    for (const Case &c : cases) {
        AutomationObject &shown = element(c.element);
        QWidget *w = site->elementWidget(c.element);
        // Weak references show when a picture object dies without keeping it alive themselves.
        std::vector<std::weak_ptr<AutomationObject>> objects;
        // QImage shares its pixels between copies until one is changed. isDetached is true once
        // the copy kept here is the last one to hold them.
        std::vector<QImage> pixels; // copies that share the loaded pictures' pixels
        for (int request = 0; request < 40; ++request) {
            ObjectRef picture = site->loadPicture(files[request % 2]);
            objects.push_back(picture);
            pixels.push_back(static_cast<QtPicture &>(*picture).image());
            shown.set(c.member, Variant(picture));
            // Painting makes the widget render the picture, which is when a cached rendering could
            // come to hold on to it.
            w->grab();
        }
        // The last of the 40 pictures, index 39, is still on show and is left out here; it is
        // checked once it has been cleared.
        for (std::size_t k = 0; k + 1 < objects.size(); ++k) {
            EXPECT_TRUE(objects[k].expired()) << c.element << " request " << k;
            EXPECT_TRUE(pixels[k].isDetached()) << c.element << " request " << k;
        }
        EXPECT_FALSE(objects.back().expired()) << c.element;
        shown.set(c.member, Variant::nothing());
        w->grab();
        EXPECT_TRUE(objects.back().expired()) << c.element;
        EXPECT_TRUE(pixels.back().isDetached()) << c.element;
    }
}

TEST_F(QtKit, AFailingHandlerNeverEscapesIntoQt)
{
    ObjectRef key = site->createElement(
        designOf("TestKey", ElementKind::Key, [](std::span<Variant>) { raise(err::Overflow); }));
    // Exceptions must not pass through Qt's event delivery, so the handler's error has to be
    // caught before the click returns. It ends up as a fallback message that names the element.
    QTest::mouseClick(widget<QPushButton>("TestKey"), Qt::LeftButton);
    ASSERT_EQ(services.fallback.size(), 1);
    EXPECT_TRUE(services.fallback[0].contains("TestKey")) << services.fallback[0].toStdString();
}

TEST_F(QtKit, LanguageSelectorLooksTextsUp)
{
    services.setText("de", "@QuenloParameterHandling.State.5", "Bereit");
    AutomationObject &selector = element("VWSLanguage");
    Variant known[] = {Variant("@QuenloParameterHandling.State.5")};
    EXPECT_EQ(selector.call(Member(dispid::Lookup), known), Variant("Bereit"));
    Variant unknown[] = {Variant("@QuenloParameterHandling.State.6")};
    // A language text shows an unknown identifier as it stands, but the selector's lookup fails
    // with error 5 and gives its own name as the source.
    const ErrorInfo failure = failureOf([&] { selector.call(Member(dispid::Lookup), unknown); });
    EXPECT_EQ(failure.number, 5);
    EXPECT_EQ(failure.description, "Invalid procedure call or argument");
    EXPECT_EQ(failure.source, "VWSLanguage");
}

TEST_F(QtKit, LanguageSelectorRaisesLanguageChange)
{
    Recorder changes;
    ObjectRef selector = site->createElement(designOf("TestLanguage", ElementKind::LanguageSelector, changes.handler()));
    services.setLanguage("en");
    ASSERT_EQ(changes.events.size(), 1u);
    ASSERT_EQ(changes.events[0].size(), 1u);
    EXPECT_EQ(changes.events[0][0].type(), VarType::Long);
}

TEST_F(QtKit, ScrollBarRaisesNeuePosForTheOperatorOnly)
{
    Recorder moves;
    ObjectRef bar = site->createElement(designOf("TestBar", ElementKind::ScrollBar, moves.handler()));
    auto *scroll = widget<QScrollBar>("TestBar");
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->orientation(), Qt::Vertical);
    // These four steps are all the program's: the maximum goes to 20, the position to 7, the
    // maximum down to 5, which takes the position to 5 with it, and then a refresh. None of them
    // may raise an event.
    bar->set(Member(dispid::ScrollMax), Variant(Int16(20)));
    bar->set(Member(dispid::ScrollPosition), Variant(Int16(7)));
    bar->set(Member(dispid::ScrollMax), Variant(Int16(5))); // clamps the position, still the control's doing
    bar->set(Member(dispid::ScrollRefresh), Variant::boolean(True));
    EXPECT_TRUE(moves.events.empty());
    EXPECT_EQ(scroll->minimum(), 1);
    EXPECT_EQ(scroll->maximum(), 5);
    EXPECT_EQ(bar->get(Member(dispid::ScrollPosition)), Variant(Int16(5)));

    bar->set(Member(dispid::ScrollMax), Variant(Int16(20)));
    // triggerAction moves the bar as an operator's click would. The page step takes it from 5 to
    // 10, the single step back to 9, with one event for each.
    scroll->triggerAction(QAbstractSlider::SliderPageStepAdd);
    scroll->triggerAction(QAbstractSlider::SliderSingleStepSub);
    ASSERT_EQ(moves.events.size(), 2u);
    // The event carries the new position first, followed by two zeros.
    const std::vector<Variant> expected = {Variant(Int16(10)), Variant(Int16(0)), Variant(Int16(0))};
    EXPECT_EQ(moves.events[0], expected);
    EXPECT_EQ(moves.events[1][0], Variant(Int16(9)));
}

TEST_F(QtKit, TimerTicksWhileEnabled)
{
    AutomationObject &controlTimer = element("Timer");
    EXPECT_EQ(controlTimer.get("Interval"), Variant(Int32(500)));
    EXPECT_EQ(controlTimer.get("Enabled"), Variant::boolean(False));

    Recorder ticks;
    ElementDesign design = designOf("TestTimer", ElementKind::Timer, ticks.handler());
    // A timer has no place on the surface, so the rectangle from designOf must not count.
    design.hasGeometry = false;
    design.timerInterval = 10;
    ObjectRef timer = site->createElement(design);
    timer->set("Enabled", Variant::boolean(True));
    // Two ticks show that the timer repeats. The wait ends as soon as they are there; the 2000 ms
    // are just an upper limit for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.events.size() >= 2; }, 2000));
    timer->set("Enabled", Variant::boolean(False));
    const std::size_t stopped = ticks.events.size();
    // 50 ms are five intervals, and qWait keeps the event loop running, so a timer still active
    // would be seen ticking.
    QTest::qWait(50);
    EXPECT_EQ(ticks.events.size(), stopped);
}

TEST_F(QtKit, ImageTakesItsPicturesSize)
{
    services.writePicture("Standard\\QuenloParameterHandling\\QuenloParameterHandling_Service_1280.gif", 40, 30,
                          Qt::red);
    ObjectRef picture = site->loadPicture(
        services.dir().toStdString() + "/Standard/QuenloParameterHandling/QuenloParameterHandling_Service_1280.gif");
    AutomationObject &image = element("ServiceSym");
    image.set("Picture", Variant(picture));
    // The size is set in pixels by the picture but read in twips: 40 by 30 pixels are 600 by 450
    // twips at 96 DPI.
    EXPECT_EQ(image.get("Width"), Variant(40 * tppX()));
    EXPECT_EQ(image.get("Height"), Variant(30 * tppY()));
    EXPECT_EQ(widget<QLabel>("ServiceSym")->size(), QSize(40, 30));
    // Taking the picture away leaves the size it gave: the width still reads as 40 pixels.
    image.set("Picture", Variant::nothing());
    EXPECT_EQ(image.get("Width"), Variant(40 * tppX()));
    EXPECT_EQ(image.get("Picture"), Variant::nothing());
}

} // namespace
} // namespace qph::qt::test
