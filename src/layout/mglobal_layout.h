#pragma once

#include "automation/automation_object.h"
#include "automation/trap.h"
#include "platform/site.h"

#include <string>

namespace qph {

// The procedures of the module MGlobal that fit the design layout to the screen in use.

// The library's own name, without directory and extension ("QuenloParameterHandling"); "" when
// the runtime cannot give it (reported under "HoleOCXNamen").
std::string HoleOCXNamen(Site &site, ErrorSink &sink);

// Resolves the module-wide display metrics of the calling thread for a layout designed at
// DesignAufloesung pixels wide.
void HoleAufloesung(Site &site, ErrorSink &sink, Int16 DesignAufloesung);

// Places and scales one element with the thread's display metrics. A geometry argument other
// than 0 is set unchanged; 0 scales the element's current value. Only SchriftAnpassen = True (-1)
// adapts the font.
void PosObjekt(ErrorSink &sink, const ObjectRef &Objekt, float Hoehe, float Links, float Oben, float Breite,
               Bool16 SchriftAnpassen, Int16 MinSchrift, Int16 DesignAufloesung, Int16 DesignTwipsX,
               Int16 DesignTwipsY, Bool16 AusrichtungFest);

// The width classes: screen height in pixels for a screen width, 0 for a width that is none.
Int16 heightOfWidthClass(Int16 width);

// Floating-point steps with the runtime's errors instead of infinities: x / 0 is 11 "Division by
// zero", 0 / 0 and a result outside the Single range 6 "Overflow".
double divideChecked(double dividend, double divisor);
float singleChecked(double value);

} // namespace qph
