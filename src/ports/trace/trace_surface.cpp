// The control's surface on the recording platform.
#include "ports/trace/trace_surface.h"

#include "automation/text.h"
#include "ports/trace/trace_values.h"

namespace qph::trace {

namespace {

// Keeps a control's width, height and back colour in memory and writes its property changes and
// drawing calls to the transcript. Recorded calls first go through the platform's attempt and are
// printed only once that returns. Size reads and text measurement also pass through attempt but
// print no line here on success, and init changes the stored values without touching the platform.
std::string number(float value) { return formatValue(Variant(value)); }

} // namespace

float TraceSurface::read(const char *prop, float value)
{
    return platform_.attempt(std::string("get UserControl ") + prop, [&] {
        // The false marks a read, where record passes true for a write, so the two directions are
        // checked separately.
        platform_.checkInjected(false, "UserControl", prop);
        return value;
    });
}

void TraceSurface::record(const std::string &prop, const Variant &value)
{
    // Setting Width to 7800 gives "set UserControl Width 7800". The same text names the call for
    // attempt and serves as its transcript line.
    const std::string line = "set UserControl " + prop + " " + formatValue(value);
    platform_.attempt(line, [&] { platform_.checkInjected(true, "UserControl", prop); });
    platform_.print(line);
}

float TraceSurface::width() { return read("Width", width_); }
float TraceSurface::height() { return read("Height", height_); }

void TraceSurface::setWidth(float twips)
{
    // Recording comes before the assignment, so an exception from a failed write leaves the old
    // width for later reads.
    record("Width", Variant(twips));
    width_ = twips;
}

void TraceSurface::setHeight(float twips)
{
    record("Height", Variant(twips));
    height_ = twips;
}

void TraceSurface::setBackColor(Colour colour)
{
    record("BackColor", Variant(colour));
    backColor_ = colour;
}

void TraceSurface::setFontAttribute(std::string_view attribute, const Variant &value)
{
    // Font attributes are only recorded; the surface stores none, so they do not affect textWidth.
    record("Font." + std::string(attribute), value);
}

void TraceSurface::cls()
{
    platform_.attempt("cls", [] {});
    platform_.print("cls");
}

void TraceSurface::draw(const char *what, float x1, float y1, float x2, float y2, Colour colour)
{
    const std::string line = std::string(what) + " " + number(x1) + " " + number(y1) + " " + number(x2) + " " +
                             number(y2) + " " + std::to_string(colour);
    // There is no work to do, hence the empty action, but attempt still gets the line, so a
    // failure raised there keeps the drawing out of the transcript.
    platform_.attempt(line, [] {});
    platform_.print(line);
}

void TraceSurface::line(float x1, float y1, float x2, float y2, Colour colour) { draw("line", x1, y1, x2, y2, colour); }
void TraceSurface::box(float x1, float y1, float x2, float y2, Colour colour) { draw("box", x1, y1, x2, y2, colour); }

float TraceSurface::textWidth(const std::string &text)
{
    // Measuring prints nothing; a failure shows as the surface call it is. Every character is
    // as wide as any other, a damaged byte too, since a real surface shows it as one.
    return platform_.attempt("textwidth " + quote(text), [&] {
        // The product is formed in double and narrowed once: 5 characters at 100 twips each give
        // 500.
        return static_cast<float>(static_cast<double>(utf8Characters(text)) * platform_.twipsPerCharacter);
    });
}

void TraceSurface::init(const std::string &prop, const Variant &value)
{
    // The key is in lower case for names, so "Width" and "WIDTH" both match. A property other than
    // these three changes nothing.
    const std::string key = propertyKey(prop);
    if (key == "width")
        width_ = toSingle(value);
    else if (key == "height")
        height_ = toSingle(value);
    else if (key == "backcolor")
        backColor_ = toLong(value);
}

} // namespace qph::trace
