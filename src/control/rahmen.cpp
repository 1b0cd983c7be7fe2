/*
 * Draws a raised frame by lighting the left and top edges and shading the right and bottom ones.
 * LayoutTyp picks between a thick bevel and a thin outline; both only draw, so whoever clears the
 * surface has to call this again.
 */
#include "control/parameter_h.h"

#include "automation/checked_arith.h"

#include <array>

namespace qph {

namespace {
constexpr Colour White = 16777215;       // lit edges
constexpr Colour ShadowGrey = 8421504; // shaded edges
} // namespace

// The raised frame; 15 and 30 twips are fixed offsets, not taken from the screen.
void ParameterH::Rahmen(Variant &x1, Variant &y1, Variant &x2, Int16 &y2)
{
    Trap trap(reporter_, "Rahmen", Trap::Mode::Armed);
    Surface &s = site_.surface();
    auto at = [](const Variant &v) { return toSingle(v); };
    auto plus = [](const Variant &v, Int16 d) { return toSingle(add(v, Variant(d))); };
    auto minus = [](const Variant &v, Int16 d) { return toSingle(subtract(v, Variant(d))); };
    // Coordinates are worked out left to right, as the drawing statements read.
    using Points = std::array<float, 4>;
    // The points arrive as a braced array because its elements are evaluated in order, which C++
    // does not promise for plain function arguments.
    auto box = [&](const Points &p, Colour c) { s.box(p[0], p[1], p[2], p[3], c); };
    auto line = [&](const Points &p, Colour c) { s.line(p[0], p[1], p[2], p[3], c); };

    if (trap.test([&] { return LayoutTyp == 2; })) {
        trap([&] { box(Points{at(x1), at(y1), at(x2), plus(y1, 15)}, White); });
        // The band lies inside the frame: y2 of 10635 fills from 10620 to 10635.
        trap([&] { box(Points{at(x1), float(sub16(y2, 15)), at(x2), float(y2)}, ShadowGrey); });
        trap([&] { line(Points{at(x1), at(y1), at(x1), float(y2)}, White); });
        trap([&] { line(Points{plus(x1, 15), at(y1), plus(x1, 15), float(sub16(y2, 15))}, White); });
        trap([&] { line(Points{minus(x2, 15), plus(y1, 15), minus(x2, 15), float(y2)}, ShadowGrey); });
        // Starts 15 twips lower than the line to its right, which steps the bevel's upper corner.
        trap([&] { line(Points{minus(x2, 30), plus(y1, 30), minus(x2, 30), float(y2)}, ShadowGrey); });
    } else {
        trap([&] { line(Points{at(x1), at(y1), at(x2), at(y1)}, White); });
        trap([&] { line(Points{at(x1), at(y1), at(x1), float(y2)}, White); });
        trap([&] { line(Points{at(x1), float(y2), at(x2), float(y2)}, ShadowGrey); });
        // Drawn inside x2, since a line at the full surface width would fall off the edge: 17700
        // gives 17685.
        trap([&] { line(Points{minus(x2, 15), plus(y1, 15), minus(x2, 15), float(y2)}, ShadowGrey); });
    }
}

} // namespace qph
