// HoleAufloesung: the width class in force, its scale factors and the right-to-left mode.
#include "layout/mglobal_layout.h"

#include "platform/module_state.h"
#include "services/shared_objects.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace qph {

namespace {

// Width and height of each class, ascending by width: widthClassAtMost keeps the last match and
// would give a wrong class in another order.
constexpr std::array<std::pair<Int16, Int16>, 3> kWidthClasses{{{800, 600}, {1024, 768}, {1280, 1024}}};

// The largest width class not above `screenWidth`; `screenWidth` itself when it is below every class.
Int16 widthClassAtMost(Int16 screenWidth)
{
    Int16 found = screenWidth;
    // For 1100, 800 and then 1024 match and 1280 does not, so 1024 is returned.
    for (const auto &[width, height] : kWidthClasses)
        if (width <= screenWidth)
            found = width;
    return found;
}

} // namespace

Int16 heightOfWidthClass(Int16 screenWidth)
{
    for (const auto &[width, height] : kWidthClasses)
        if (width == screenWidth)
            return height;
    return 0;
}

double divideChecked(double dividend, double divisor)
{
    if (divisor == 0)
        raise(dividend == 0 ? err::Overflow : err::DivisionByZero);
    const double quotient = dividend / divisor;
    // Finite operands can still give an infinite quotient, as 1e308 / 0.1 does.
    if (!std::isfinite(quotient))
        raise(err::Overflow);
    return quotient;
}

float singleChecked(double value)
{
    // Tested before the cast, since converting a double beyond float's range is undefined in C++.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        raise(err::Overflow);
    return static_cast<float>(value);
}

void HoleAufloesung(Site &site, ErrorSink &sink, Int16 DesignAufloesung)
{
    Trap trap(sink, "HoleAufloesung", Trap::Mode::Armed);
    ModuleState &m = ModuleState::current();
    Int16 designHeight = 0;

    trap([&] { designHeight = heightOfWidthClass(DesignAufloesung); });
    trap([&] { m.Aufloesung = toInteger(sharedVariableAccess(site).ReadVariable("parameter<.aufloesung>")); });
    // A screen wider than the design or below 800 gets the design width. For a design of 1280, a
    // screen of 1100 becomes 1024.
    if (trap.test([&] { return m.Aufloesung > DesignAufloesung || m.Aufloesung < 800; }))
        trap([&] { m.Aufloesung = DesignAufloesung; });
    else if (m.Aufloesung != DesignAufloesung)
        // A width between the classes has no vertical factor of its own: it takes the class below.
        trap([&] { m.Aufloesung = widthClassAtMost(m.Aufloesung); });
    trap([&] { m.AufloesungText = std::to_string(m.Aufloesung); });
    trap([&] { m.TwipsProPixelX = site.screen().twipsPerPixelX; });
    trap([&] { m.TwipsProPixelY = site.screen().twipsPerPixelY; });
    // Both factors use the adjusted width. 1024 on a design of 1280 gives FaktorX 1024 / 1280 =
    // 0.8 and FaktorY 768 / 1024 = 0.75.
    trap([&] { m.FaktorX = singleChecked(divideChecked(m.Aufloesung, DesignAufloesung)); });
    const Int16 height = heightOfWidthClass(m.Aufloesung);
    // A width that is no class, such as a design of 900 in force, leaves FaktorY as it was.
    if (height != 0)
        trap([&] { m.FaktorY = singleChecked(divideChecked(height, designHeight)); });
    // PosObjekt reads this flag to shift the alignment of language texts.
    trap([&] { m.Arabisch = toBoolean(sharedVariableAccess(site).ReadVariable("Ch-1.param_client<.arabisch>")); });
}

} // namespace qph
