// The design layout: the control's child elements with their nesting, geometry, visibility and
// fonts, as the control creates them.
#include "control/parameter_h.h"
#include "protocol/design.h"

#include <string>

namespace qph {

namespace {

const char *progIdOf(ElementKind kind)
{
    switch (kind) {
    case ElementKind::ScrollBar: return "QuenloScrollBar.ScrollBar";
    case ElementKind::PictureBox: return "VisiWinStudioLib.VWSPicBox";
    case ElementKind::LanguageText: return "VWSLanguageLib.VWSIndex";
    case ElementKind::Key: return "VisiWinStudioLib.VWSKey";
    case ElementKind::LanguageSelector: return "VWSLanguageLib.VWSLangSelect";
    case ElementKind::Timer: return kitclass::Timer;
    case ElementKind::Image: return kitclass::Image;
    }
    return "";
}

// Caption lines and log rows use the smaller design font, value lines and answer captions the larger.
const FontDesign kSmallText{"Lucida Sans Unicode", 18, 700, true, 0};
const FontDesign kLargeText{"Lucida Sans Unicode", 21.75, 700, true, 0};
const FontDesign kKeyFont{"Arial", 54.75, 400, false, 0};

ElementDesign visual(const char *name, ElementKind kind, const char *container, Geometry geometry, bool visible)
{
    ElementDesign design;
    design.name = name;
    design.kind = kind;
    design.progId = progIdOf(kind);
    design.container = container;
    design.geometry = geometry;
    design.visible = visible;
    if (kind == ElementKind::Key)
        design.font = kKeyFont;
    return design;
}

ElementDesign text(const char *name, const char *container, Geometry geometry, bool visible, const FontDesign &font)
{
    ElementDesign design = visual(name, ElementKind::LanguageText, container, geometry, visible);
    design.font = font;
    return design;
}

// The timer and the language selector have no place on the surface.
ElementDesign nonVisual(const char *name, ElementKind kind)
{
    ElementDesign design = visual(name, kind, "", {}, false);
    design.hasGeometry = false;
    return design;
}

Int16 firstAsInteger(std::span<Variant> args) { return args.empty() ? Int16(0) : toInteger(args[0]); }
Int32 firstAsLong(std::span<Variant> args) { return args.empty() ? Int32(0) : toLong(args[0]); }

} // namespace

void ParameterH::createElements()
{
    const char *control = "";

    // An element the kit cannot create stays Nothing, so that the others still exist; using it
    // later fails with 91 and is reported where it is used.
    auto create = [this](ElementDesign design, ElementEvent event = {}) -> ObjectRef {
        design.event = std::move(event);
        try {
            return site_.createElement(design);
        } catch (...) {
            const ErrorInfo info = currentErrorInfo(std::current_exception());
            site_.fallbackReport("ParameterH: creating " + design.displayName() + " failed: " +
                                 std::to_string(info.number) + " " + info.description);
            return {};
        }
    };

    // An event argument that does not convert never reaches the handler; it is reported under
    // the handler's name instead of escaping into the kit.
    LogScrollBar = create(visual("LogScrollBar", ElementKind::ScrollBar, control, {16800, 5190, 825, 2310}, false),
                          [this](std::span<Variant> args) {
                              hostEntry(reporter_, "LogScrollBar_NeuePos", [&] {
                                  Int16 position = firstAsInteger(args);
                                  LogScrollBar_NeuePos(position);
                              });
                          });
    LogPic = create(visual("LogPic", ElementKind::PictureBox, control, {75, 5190, 16665, 2310}, false));
    for (Int16 n = 1; n <= 5; ++n) {
        ElementDesign row = text("LogText", "LogPic", {30, 30 + 450.0f * (n - 1), 16605, 450}, true, kSmallText);
        row.index = n;
        LogText[static_cast<std::size_t>(n)] = create(std::move(row));
    }
    AuftragPic = create(visual("AuftragPic", ElementKind::PictureBox, control, {75, 1470, 17550, 1080}, true));
    Auftrag = create(text("Auftrag", "AuftragPic", {30, 480, 17490, 570}, true, kLargeText));
    AuftragBeschr = create(text("AuftragBeschr", "AuftragPic", {30, 30, 17490, 450}, true, kSmallText));
    Antwort1 = create(visual("Antwort1", ElementKind::Key, control, {16275, protocol::UpperRowTop, 1350, 1350}, false),
                      [this](std::span<Variant>) { Antwort1_Click(); });

    ElementDesign timer = nonVisual("Timer", ElementKind::Timer);
    timer.timerInterval = 500; // the period of the poll cycle; created disabled
    Timer = create(std::move(timer), [this](std::span<Variant>) { Timer_Timer(); });

    ServicePic = create(visual("ServicePic", ElementKind::PictureBox, control, {2205, 75, 1350, 1350}, false));
    // The images are placed when a picture is loaded into them.
    ServiceSym = create(visual("ServiceSym", ElementKind::Image, "ServicePic", {0, 0, 0, 0}, true));
    MaschinenPic = create(visual("MaschinenPic", ElementKind::PictureBox, control, {75, 75, 2085, 1350}, true));
    MaschinenSym = create(visual("MaschinenSym", ElementKind::Image, "MaschinenPic", {0, 0, 0, 0}, true));
    Antwort1Beschr = create(text("Antwort1Beschr", control, {75, protocol::UpperRowTop, 16125, 1350}, false, kLargeText));
    Antwort2Beschr = create(text("Antwort2Beschr", control, {75, protocol::LowerRowTop, 16125, 1350}, false, kLargeText));
    Antwort2 = create(visual("Antwort2", ElementKind::Key, control, {16275, protocol::LowerRowTop, 1350, 1350}, false),
                      [this](std::span<Variant>) { Antwort2_Click(); });
    ApparatPic = create(visual("ApparatPic", ElementKind::PictureBox, control, {75, 2640, 17550, 1080}, true));
    Apparat = create(text("Apparat", "ApparatPic", {30, 480, 17490, 570}, true, kLargeText));
    ApparatBeschr = create(text("ApparatBeschr", "ApparatPic", {30, 30, 17490, 450}, true, kSmallText));
    StatusPic = create(visual("StatusPic", ElementKind::PictureBox, control, {75, 3810, 17550, 1080}, true));
    Status = create(text("Status", "StatusPic", {30, 480, 17490, 570}, true, kLargeText));
    StatusBeschr = create(text("StatusBeschr", "StatusPic", {30, 30, 17490, 450}, true, kSmallText));
    VWSLanguage = create(nonVisual("VWSLanguage", ElementKind::LanguageSelector), [this](std::span<Variant> args) {
        hostEntry(reporter_, "WSLanguage_LanguageChange", [&] { VWSLanguage_LanguageChange(firstAsLong(args)); });
    });
}

} // namespace qph
