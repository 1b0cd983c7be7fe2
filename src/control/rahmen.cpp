#include "control/parameter_h.h"

#include "automation/checked_arith.h"

namespace qph {

namespace {
constexpr Colour Weiss = 16777215; // lit edges
constexpr Colour Grau = 8421504;   // shaded edges
} // namespace

// The raised frame; 15 and 30 twips are fixed offsets, not taken from the screen.
void ParameterH::Rahmen(Variant &x1, Variant &y1, Variant &x2, Int16 &y2)
{
    Trap trap(reporter_, "Rahmen", Trap::Mode::Armed);
    Surface &s = site_.surface();
    auto at = [](const Variant &v) { return toSingle(v); };
    auto plus = [&](const Variant &v, Int16 d) { return toSingle(add(v, Variant(d))); };
    auto minus = [&](const Variant &v, Int16 d) { return toSingle(subtract(v, Variant(d))); };

    if (trap.test([&] { return LayoutTyp == 2; })) {
        trap([&] { s.box(at(x1), at(y1), at(x2), plus(y1, 15), Weiss); });
        trap([&] { s.box(at(x1), sub16(y2, 15), at(x2), y2, Grau); });
        trap([&] { s.line(at(x1), at(y1), at(x1), y2, Weiss); });
        trap([&] { s.line(plus(x1, 15), at(y1), plus(x1, 15), sub16(y2, 15), Weiss); });
        trap([&] { s.line(minus(x2, 15), plus(y1, 15), minus(x2, 15), y2, Grau); });
        trap([&] { s.line(minus(x2, 30), plus(y1, 30), minus(x2, 30), y2, Grau); });
    } else {
        trap([&] { s.line(at(x1), at(y1), at(x2), at(y1), Weiss); });
        trap([&] { s.line(at(x1), at(y1), at(x1), y2, Weiss); });
        trap([&] { s.line(at(x1), y2, at(x2), y2, Grau); });
        trap([&] { s.line(minus(x2, 15), plus(y1, 15), minus(x2, 15), y2, Grau); });
    }
}

} // namespace qph
