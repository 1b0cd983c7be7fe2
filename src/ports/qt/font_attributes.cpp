/*
 * Translates font attributes between automation values and a QFont, with the character set carried
 * beside it in FontState. Reading and writing pick the attribute by name or id, and an unknown one
 * raises NotSupported. Weights pass through one clamp whether they come from a set or from the
 * design, and sizes are read in points even when the font was given in pixels.
 */
#include "ports/qt/font_attributes.h"

#include "automation/runtime_error.h"
#include "ports/qt/kit_errors.h"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>

namespace qph::qt {

namespace {

int clampedWeight(Int32 weight) { return std::clamp<Int32>(weight, 1, 1000); }
} // namespace

double pointSize(const QFont &font, const QPaintDevice *device)
{
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    // Qt reports a point size of -1 for a font set in pixels, so it is converted: 20 pixels at 96
    // DPI are 20 * 72 / 96 = 15 points.
    const int dpi = device ? device->logicalDpiY() : 96;
    return font.pixelSize() * 72.0 / (dpi > 0 ? dpi : 96);
}

Variant fontAttribute(const FontState &state, const Member &member)
{
    if (member.is("Name", dispid::FontName))
        return Variant(state.font.family().toStdString());
    if (member.is("Size", dispid::FontSize))
        return Variant(pointSize(state.font, nullptr));
    if (member.is("Bold", dispid::FontBold))
        return Variant::boolean(state.font.weight() >= QFont::DemiBold ? True : False);
    if (member.is("Weight", dispid::FontWeight))
        return Variant(static_cast<Int16>(state.font.weight()));
    if (member.is("Charset", dispid::FontCharset))
        return Variant(state.charset);
    raise(err::NotSupported);
}

void setFontAttribute(FontState &state, const Member &member, const Variant &value)
{
    if (member.is("Name", dispid::FontName)) {
        state.font.setFamily(QString::fromStdString(toString(value)));
    } else if (member.is("Size", dispid::FontSize)) {
        const double size = toDouble(value);
        // Written as !(size > 0) so that NaN fails too; the font is still unchanged at this point.
        if (!(size > 0) || !std::isfinite(size))
            raiseInvalidPropertyValue();
        state.font.setPointSizeF(size);
    } else if (member.is("Bold", dispid::FontBold)) {
        state.font.setBold(toBoolean(value) != False);
    } else if (member.is("Weight", dispid::FontWeight)) {
        state.font.setWeight(static_cast<QFont::Weight>(clampedWeight(toLong(value))));
    } else if (member.is("Charset", dispid::FontCharset)) {
        state.charset = toInteger(value);
    } else {
        raise(err::NotSupported);
    }
}

QFont fontFromDesign(const std::string &name, double size, int weight, bool bold)
{
    QFont font(QString::fromStdString(name));
    if (size > 0)
        font.setPointSizeF(size);
    font.setWeight(static_cast<QFont::Weight>(clampedWeight(weight)));
    // Bold lifts a light weight but leaves a heavier one alone: setBold(true) would pull a weight
    // of 900 down to Bold.
    if (bold && font.weight() < QFont::DemiBold)
        font.setBold(true);
    return font;
}

} // namespace qph::qt
