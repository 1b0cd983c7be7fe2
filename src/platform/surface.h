#pragma once

#include "automation/variant.h"
#include "platform/shaped_text.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qph {

// The control's own surface (UserControl): its size, colour, font and persistent drawing.
// Every call may fail with an AutomationError.
class Surface {
public:
    virtual ~Surface() = default;
    virtual float width() = 0;  // twips
    virtual float height() = 0; // twips
    virtual void setWidth(float twips) = 0;
    virtual void setHeight(float twips) = 0;
    virtual void setBackColor(Colour colour) = 0;
    // Clears everything drawn; what is drawn stays until the next clear.
    virtual void cls() = 0;
    virtual void line(float x1, float y1, float x2, float y2, Colour colour) = 0;
    // The outline of the rectangle between the two corners.
    virtual void box(float x1, float y1, float x2, float y2, Colour colour) = 0;
    // Width of a text in the surface's current font, in twips.
    virtual float textWidth(const std::string &text) = 0;
    // The text shaped as a whole in the same font, where the surface can give the widths of its
    // pieces exactly as textWidth measures them; nothing where it cannot, and each piece is then
    // measured on its own. Never fails.
    virtual std::shared_ptr<const ShapedText> shapeText(const std::string &text)
    {
        (void)text;
        return nullptr;
    }
    // A number that changes whenever textWidth may measure a text otherwise than before (the font
    // or the screen changed), so that what a caller learnt from its widths can be kept until then;
    // nothing where the surface cannot tell, and nothing learnt is then kept. Never fails.
    virtual std::optional<std::uint64_t> measurementGeneration() { return std::nullopt; }
    // Sets one attribute of the surface's font: "Name", "Bold", "Charset", "Weight" or "Size".
    virtual void setFontAttribute(std::string_view attribute, const Variant &value) = 0;
};

} // namespace qph
