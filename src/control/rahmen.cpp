/*
 * Draws a raised frame in twips, with lit edges at the top and left and shaded ones at the bottom
 * and right. Under LayoutTyp 2 the top and bottom are strips 15 twips high and the sides are
 * double lines; otherwise each edge is a single line. The coordinates are worked out inside the
 * trapped step that draws the edge, so a failed conversion belongs to that edge.
 */
#include "control/parameter_h.h"

#include "automation/checked_arith.h"

#include <array>

namespace qph {

namespace {
constexpr Colour Weiss = 16777215;       // lit edges
constexpr Colour Schattengrau = 8421504; // shaded edges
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
    using Punkte = std::array<float, 4>;
    // The braces of Punkte fix the order of evaluation, which C++ leaves open for plain function
    // arguments.
    auto box = [&](const Punkte &p, Colour c) { s.box(p[0], p[1], p[2], p[3], c); };
    auto line = [&](const Punkte &p, Colour c) { s.line(p[0], p[1], p[2], p[3], c); };

    if (trap.test([&] { return LayoutTyp == 2; })) {
        trap([&] { box(Punkte{at(x1), at(y1), at(x2), plus(y1, 15)}, Weiss); });
        // With y2 at 10635 the strip runs from 10620 to 10635.
        trap([&] { box(Punkte{at(x1), float(sub16(y2, 15)), at(x2), float(y2)}, Schattengrau); });
        trap([&] { line(Punkte{at(x1), at(y1), at(x1), float(y2)}, Weiss); });
        // The inner lit line ends where the shaded bottom strip begins, so it does not cut through
        // it.
        trap([&] { line(Punkte{plus(x1, 15), at(y1), plus(x1, 15), float(sub16(y2, 15))}, Weiss); });
        trap([&] { line(Punkte{minus(x2, 15), plus(y1, 15), minus(x2, 15), float(y2)}, Schattengrau); });
        // Starting 15 twips lower than the outer shaded line steps the corner.
        trap([&] { line(Punkte{minus(x2, 30), plus(y1, 30), minus(x2, 30), float(y2)}, Schattengrau); });
    } else {
        trap([&] { line(Punkte{at(x1), at(y1), at(x2), at(y1)}, Weiss); });
        trap([&] { line(Punkte{at(x1), at(y1), at(x1), float(y2)}, Weiss); });
        trap([&] { line(Punkte{at(x1), float(y2), at(x2), float(y2)}, Schattengrau); });
        trap([&] { line(Punkte{minus(x2, 15), plus(y1, 15), minus(x2, 15), float(y2)}, Schattengrau); });
    }
}

} // namespace qph
