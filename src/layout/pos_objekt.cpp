// PosObjekt: places and scales one element for the screen in use.
#include "layout/mglobal_layout.h"

#include "automation/text.h"
#include "platform/module_state.h"

#include <cmath>

namespace qph {

namespace {

bool isLanguageText(const AutomationObject &element) { return equalsIgnoringCase(element.className(), "VWSINDEX"); }

// The whole part (rounded down) as a 16-bit integer.
Int16 wholePart16(double value)
{
    const double whole = std::floor(value);
    if (!(whole >= -32768 && whole <= 32767))
        raise(err::Overflow);
    return static_cast<Int16>(whole);
}

// Returned as a reference of its own: a kit may make the font object afresh for every get.
ObjectRef fontOf(const ObjectRef &element) { return toObject(deref(element).get("Font")); }

// Whole screen pixels, rounded down, expressed in twips; all in single precision as the
// metrics are.
float scaled(float value, float faktor, float divisor, float twipsProPixel)
{
    const float pixels = singleChecked(divideChecked(singleChecked(double(value) * faktor), divisor));
    return singleChecked(std::floor(pixels) * double(twipsProPixel));
}

} // namespace

void PosObjekt(ErrorSink &sink, const ObjectRef &Objekt, float Hoehe, float Links, float Oben, float Breite,
               Bool16 SchriftAnpassen, Int16 MinSchrift, Int16 DesignAufloesung, Int16 DesignTwipsX,
               Int16 DesignTwipsY, Bool16 AusrichtungFest)
{
    Trap trap(sink, "PosObjekt", Trap::Mode::Armed);
    const ModuleState &m = ModuleState::current();
    float KX = 0;
    float KY = 0;

    trap([&] { KX = singleChecked(divideChecked(double(m.TwipsProPixelX * m.TwipsProPixelX), DesignTwipsX)); });
    trap([&] { KY = singleChecked(divideChecked(double(m.TwipsProPixelY * m.TwipsProPixelY), DesignTwipsY)); });

    if (SchriftAnpassen == True) {
        // Without a readable font size the whole font step is skipped: one report, then geometry.
        double fontSize = 0;
        Int16 S = 0;
        bool haveSize = false;
        trap([&] {
            const Variant size = deref(fontOf(Objekt)).get("Size");
            fontSize = toDouble(size);
            S = toInteger(size);
            haveSize = true;
        });
        if (haveSize) {
            if (m.Aufloesung != DesignAufloesung) {
                trap([&] { S = wholePart16(double(m.FaktorY) * fontSize); });
                if (S < MinSchrift)
                    trap([&] { S = MinSchrift; });
            }
            if (trap.test([&] { return isLanguageText(deref(Objekt)); })) {
                trap([&] { deref(Objekt).set("FontClass", Variant("LSU" + std::to_string(S))); });
                if (AusrichtungFest == 0 && m.Arabisch == True)
                    trap([&] {
                        const Int16 alignment = toInteger(deref(Objekt).get("Alignment"));
                        if (alignment >= 0 && alignment <= 2)
                            deref(Objekt).set("Alignment", Variant(Int16(alignment + 3)));
                    });
            } else {
                trap([&] { deref(fontOf(Objekt)).set("Size", Variant(S)); });
            }
        }
    }

    struct Side {
        const char *name;
        float argument;
        bool vertical;
    };
    const Side sides[] = {{"Height", Hoehe, true}, {"Left", Links, false}, {"Top", Oben, true}, {"Width", Breite, false}};
    for (const Side &side : sides) {
        if (side.argument != 0) {
            trap([&] { deref(Objekt).set(side.name, Variant(side.argument)); });
        } else if (m.Aufloesung != DesignAufloesung) {
            trap([&] {
                const float current = toSingle(deref(Objekt).get(side.name));
                const float value = side.vertical ? scaled(current, m.FaktorY, KY, m.TwipsProPixelY)
                                                   : scaled(current, m.FaktorX, KX, m.TwipsProPixelX);
                deref(Objekt).set(side.name, Variant(value));
            });
        }
    }
}

} // namespace qph
