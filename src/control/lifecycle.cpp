#include "control/parameter_h.h"
#include "protocol/design.h"

namespace qph {

// Whatever size the container asks for, the control takes its design size scaled to the screen.
void ParameterH::UserControl_Resize()
{
    hostEntry(reporter_, "UserControl_Resize", [&] { resizeToDesign(); });
}

// Naming-only: when Start calls it, a failure is Start's.
void ParameterH::resizeToDesign()
{
    site_.surface().setWidth(protocol::DesignWidth * module_.FaktorX);
    site_.surface().setHeight(protocol::DesignHeight * module_.FaktorY);
}

void ParameterH::UserControl_Show()
{
    hostEntry(reporter_, "UserControl_Show", [] {});
}

void ParameterH::UserControl_Terminate()
{
    Trap trap(reporter_, "UserControl_Terminate", Trap::Mode::Silent);
    trap([&] { deref(Timer).set("Enabled", Variant::boolean(False)); });
    // Holds like a stop: a cycle that the terminate interrupted (while the log display yields)
    // ends its pass and does not arm the timer again.
    trap([&] { Gestoppt = True; });
    if (trap.test([&] { return module_.MeldungAnzahl > 0; })) {
        trap([&] { deref(site_.hostContext().Melder).call("CloseMe", {}); });
        trap([&] { site_.hostContext().Melder.reset(); });
    }
}

} // namespace qph
