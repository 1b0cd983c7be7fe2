// ZeigeLogDaten and the two events that have the log rows shown again.
#include "control/parameter_h.h"

#include "automation/checked_arith.h"
#include "log/log_zeilen.h"

namespace qph {

void ParameterH::ZeigeLogDaten()
{
    Trap trap(reporter_, "ZeigeLogDaten", Trap::Mode::Armed);

    // A call while a pass runs (from an event handled during the pass) is dropped.
    if (AnzeigeAktiv != False)
        return;
    AnzeigeAktiv = True;
    for (Int16 k = 1; k <= kVisibleLogRows; ++k) {
        if (trap.test([&] { return Gestoppt == True; })) {
            AnzeigeAktiv = False;
            return;
        }
        auto element = [&]() -> AutomationObject & { return deref(LogText[static_cast<std::size_t>(k)]); };
        // ErsteZeile is read afresh for every row: a scroll during the pass moves the rows still to come.
        auto wanted = [&]() -> const std::string & { return logRow(LogZeilen, sub16(add16(ErsteZeile, k), 1)); };
        auto text = [&] { return toString(element().get(dispid::TextId)); };
        if (trap.test([&] { return add16(ErsteZeile, k) <= LogAnzahl; })) {
            if (trap.test([&] { return text() != wanted(); }))
                trap([&] { element().set(dispid::TextId, Variant(wanted())); });
        } else if (trap.test([&] { return !text().empty(); })) {
            trap([&] { element().set(dispid::TextId, Variant("")); });
        }
        trap([&] { site_.pumpEvents(); });
    }
    AnzeigeAktiv = False;
}

void ParameterH::LogScrollBar_NeuePos(Int16 &position)
{
    Trap trap(reporter_, "LogScrollBar_NeuePos", Trap::Mode::Armed);
    // No range test: the display pass reports a row it cannot show.
    trap([&] { ErsteZeile = sub16(position, 1); });
    trap([&] { ZeigeLogDaten(); });
}

void ParameterH::VWSLanguage_LanguageChange(Int32)
{
    Trap trap(reporter_, "WSLanguage_LanguageChange", Trap::Mode::Armed);
    // Every reference is looked up again in the new language.
    if (trap.test([&] { return Initialisiert == True; }))
        trap([&] { LogAuswerten(True); });
}

} // namespace qph
