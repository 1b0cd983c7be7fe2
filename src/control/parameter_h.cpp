/*
 * Maps the host's automation members onto the control and carries out machine selection, start and
 * stop. The chosen machine number decides which handshake variables the poll cycle reads, and a
 * start runs one such cycle at once through Timer_Timer. Whichever of the two comes first runs
 * Init, as long as Initialisiert is still False. The number begins at 0, which has no designation,
 * so a machine has to be selected before a start can read anything.
 */
#include "control/parameter_h.h"
#include "protocol/handshake.h"

#include "automation/runtime_error.h"
#include "log/log_cutting.h"
#include "services/lade_bild.h"

#include <utility>

namespace qph {

ParameterH::ParameterH(Site &site) : site_(site), reporter_(site), module_(ModuleState::current())
{
    try {
        createElements();
    } catch (...) {
        // An element the kit could not create stays Nothing; using it fails with 91 and is reported.
        const ErrorInfo info = currentErrorInfo(std::current_exception());
        site_.fallbackReport("ParameterH: creating the elements failed: " + std::to_string(info.number) + " " +
                             info.description);
    }
}

// Defined out of line because the header only forward-declares LogCutter, and destroying the
// unique_ptr needs the complete type.
ParameterH::~ParameterH() = default;

// No property of the control can be read back.
Variant ParameterH::get(const Member &member) { return AutomationObject::get(member); }

void ParameterH::set(const Member &member, const Variant &value)
{
    if (member.is("Maschine", dispid::Maschine)) {
        hostEntry(reporter_, "Maschine", [&] { Maschine(toInteger(value)); });
    } else if (member.is("Start", dispid::Start)) {
        // A Boolean holds exactly what it was given, so Start 1 stays 1 and does not re-arm.
        hostEntry(reporter_, "Start", [&] {
            Start(value.type() == VarType::Boolean ? value.booleanValue() : toBoolean(value));
        });
    } else {
        AutomationObject::set(member, value);
    }
}

Variant ParameterH::call(const Member &member, std::span<Variant> args)
{
    if (!member.is("Rahmen", dispid::Rahmen))
        return AutomationObject::call(member, args);
    if (args.size() != 4)
        raise(err::InvalidCall);
    hostEntry(reporter_, "Rahmen", [&] {
        // Rahmen binds y2 as an Int16 reference, so the argument is converted into a local first.
        Int16 y2 = toInteger(args[3]);
        Rahmen(args[0], args[1], args[2], y2);
    });
    return {};
}

void ParameterH::Start(Bool16 value)
{
    Trap trap(reporter_, "Start", Trap::Mode::Armed);
    trap([&] { StartWert = value; });
    if (trap.test([&] { return StartWert != 0; })) {
        // Must precede Timer_Timer, which re-arms the timer only while Gestoppt is False and
        // StartWert is exactly True.
        trap([&] { Gestoppt = False; });
        if (trap.test([&] { return Initialisiert == False; }))
            trap([&] { Init(); });
        // Forces the first cycle to write its displays: a value of 0 would equal a remembered 0
        // and be skipped, but differs from -1.
        for (Int16 &slot : AltWerte)
            trap([&] { slot = -1; });
        trap([&] { resizeToDesign(); });
        trap([&] { Timer_Timer(); });
        // The bits display redraws the frame only on a colour change, so a start clears and draws
        // it itself.
        trap([&] { site_.surface().cls(); });
        trap([&] { FrameAroundControl(); });
    } else {
        trap([&] { deref(Timer).set("Enabled", Variant::boolean(False)); });
        trap([&] { Gestoppt = True; });
    }
}

void ParameterH::Maschine(Int16 value)
{
    Trap trap(reporter_, "Maschine", Trap::Mode::Armed);
    trap([&] { MaschinenNr = value; });
    if (trap.test([&] { return Initialisiert == False; }))
        trap([&] { Init(); });
    trap([&] {
        deref(MaschinenSym)
            .set("Picture", LadeBild(site_, "Standard\\MachineSymbol_" + Designation() + "_" +
                                                module_.AufloesungText + ".gif"));
    });
    trap([&] {
        deref(MaschinenSym).set("Left", Centred(MaschinenPic, MaschinenSym, "Width"));
    });
    trap([&] {
        deref(MaschinenSym).set("Top", Centred(MaschinenPic, MaschinenSym, "Height"));
    });
}

float ParameterH::Centred(const ObjectRef &box, const ObjectRef &image, const char *extent)
{
    // A box of 3000 and an image of 1000 give 1000; an image larger than its box gives a negative
    // offset.
    const float boxExtent = toSingle(deref(box).get(extent));
    return (boxExtent - toSingle(deref(image).get(extent))) / 2;
}

void ParameterH::FrameAroundControl()
{
    Surface &surface = site_.surface();
    Variant x1(Int16(0));
    Variant y1(Int16(0));
    Variant x2(surface.width());
    // One pixel above the lower edge, so the bottom line stays on the surface: 10650 at 15 twips
    // per pixel gives 10635. The result has to fit an Int16.
    Int16 y2 = toInteger(Variant(surface.height() - module_.TwipsProPixelY));
    Rahmen(x1, y1, x2, y2);
}

const std::string &ParameterH::Designation() const
{
    // Machine numbers count from 1: 1 reads index 0, 5 reads index 4, and 0 or 6 raises.
    if (MaschinenNr < 1 || MaschinenNr > static_cast<Int16>(MaschinenBez.size()))
        raise(err::SubscriptOutOfRange);
    return MaschinenBez[static_cast<std::size_t>(MaschinenNr - 1)];
}

std::string ParameterH::HandshakeName(const std::string &suffix) const
{
    return protocol::HandshakeName(Designation(), suffix);
}

} // namespace qph
