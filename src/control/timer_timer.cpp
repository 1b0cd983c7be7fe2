/*
 * Runs one poll cycle: it reads the selected machine's handshake, refreshes whatever differs from
 * the values last shown, looks at the error log and re-arms the timer. AltWerte is the memory
 * between cycles, with slot 0 for the request bits and slots 1 to 5 for the texts.
 */
#include "control/parameter_h.h"
#include "protocol/handshake.h"

#include "services/shared_objects.h"

namespace qph {

void ParameterH::Timer_Timer()
{
    Trap trap(reporter_, "Timer_Timer", Trap::Mode::Armed);

    // No tick may arrive while the cycle runs.
    trap([&] { deref(Timer).set("Enabled", Variant::boolean(False)); });

    struct Handshake {
        const char *suffix;
        Int16 *field;
    };
    const Handshake reads[] = {
        {protocol::UnitSuffix, &ApparatWert}, {protocol::OrderSuffix, &AuftragWert},
        {protocol::StateSuffix, &StatusWert},   {protocol::Button1Suffix, &Button1Wert},
        {protocol::Button2Suffix, &Button2Wert}, {protocol::BitsVSSuffix, &BitsVS},
        {protocol::BitsZSSuffix, &BitsZS},
    };
    // Each variable is read in its own trap call; a read that throws leaves its field at the
    // previous value.
    for (const Handshake &read : reads)
        trap([&] {
            *read.field = toInteger(sharedVariableAccess(site_).ReadVariable(HandshakeName(read.suffix)));
            // Reached only after the read succeeded, so BitsZSMachine names the machine that
            // BitsZS really came from.
            if (read.field == &BitsZS)
                BitsZSMachine = MaschinenNr;
        });

    struct ValueText {
        const Int16 *field;
        std::size_t slot;
        const char *key;
        const ObjectRef *element;
    };
    const ValueText texts[] = {
        {&ApparatWert, 1, ".Unit.", &Apparat},          {&AuftragWert, 2, ".Order.", &Auftrag},
        {&StatusWert, 3, ".State.", &Status},           {&Button1Wert, 4, ".ButtonOK.", &Antwort1Beschr},
        {&Button2Wert, 5, ".ButtonRepeat.", &Antwort2Beschr},
    };
    for (const ValueText &text : texts)
        if (trap.test([&] { return *text.field != AltWerte[text.slot]; })) {
            // Sets a text key, not the text itself: with OcxName "X" and ApparatWert 7 the element
            // gets "@X.Unit.7".
            trap([&] {
                deref(*text.element).set(dispid::TextId, Variant("@" + OcxName + text.key + std::to_string(*text.field)));
            });
            trap([&] { AltWerte[text.slot] = *text.field; });
        }

    if (trap.test([&] { return BitsVS != AltWerte[0]; }))
        ShowRequestBits(trap);

    // The log is looked at in every cycle; its untrapped failures are this cycle's.
    trap([&] { LogAuswerten(0); });

    // Read afresh: a Start 0 that arrived while the log display yielded must hold.
    if (trap.test([&] { return StartWert == True && Gestoppt == False; }))
        trap([&] { deref(Timer).set("Enabled", Variant::boolean(True)); });
}

} // namespace qph
