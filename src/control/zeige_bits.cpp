/*
 * Brings the control's look in line with the request word in BitsVS, working from the background
 * colour through the service sign to the two answer rows. It keeps no state of its own beyond
 * AltWerte[0], where it leaves the word it has displayed for later comparison. The caller supplies
 * the trap that every step runs on.
 */
#include "control/parameter_h.h"
#include "protocol/design.h"
#include "protocol/handshake.h"

#include "services/lade_bild.h"

namespace qph {

using namespace protocol;

// The request-bit display: runs inside the poll cycle, on its trap, whenever BitsVS changed.
void ParameterH::ZeigeBits(Trap &trap)
{
    // Grey stands unless a bit overrides it. The later test decides, so a word with both the
    // yellow and the red bit ends up red.
    Colour farbe = Grey;
    if (trap.test([&] { return (BitsVS & BitYellow) != 0; }))
        trap([&] { farbe = Yellow; });
    if (trap.test([&] { return (BitsVS & BitRed) != 0; }))
        trap([&] { farbe = Red; });

    // Whether the control is coloured already is judged from AuftragBeschr, not from a stored value.
    if (trap.test([&] { return toLong(deref(AuftragBeschr).get(dispid::BackColor)) != farbe; })) {
        trap([&] { site_.surface().setBackColor(farbe); });
        trap([&] { site_.surface().cls(); });
        trap([&] { RahmenUmControl(); });
        // Pointers to the ObjectRef members, so the table copies no references; deref is applied
        // per element inside the loop's own trap call.
        const std::pair<const ObjectRef *, Int32> gefaerbt[] = {
            {&MaschinenPic, dispid::StdBackColor}, {&ServicePic, dispid::StdBackColor},
            {&AuftragPic, dispid::StdBackColor},   {&AuftragBeschr, dispid::BackColor},
            {&Auftrag, dispid::BackColor},         {&ApparatBeschr, dispid::BackColor},
            {&Apparat, dispid::BackColor},         {&ApparatPic, dispid::StdBackColor},
            {&StatusBeschr, dispid::BackColor},    {&Status, dispid::BackColor},
            {&StatusPic, dispid::StdBackColor},    {&Antwort1Beschr, dispid::BackColor},
            {&Antwort2Beschr, dispid::BackColor},  {&LogPic, dispid::StdBackColor},
            {&LogText[1], dispid::BackColor},      {&LogText[2], dispid::BackColor},
            {&LogText[3], dispid::BackColor},      {&LogText[4], dispid::BackColor},
            {&LogText[5], dispid::BackColor},
        };
        for (const auto &element : gefaerbt)
            trap([&] { deref(*element.first).set(element.second, Variant(Int32(farbe))); });
    }

    if (trap.test([&] { return (BitsVS & BitService) != 0; })) {
        trap([&] {
            deref(ServiceSym)
                .set("Picture", LadeBild(site_, "Standard\\" + OcxName + "\\" + OcxName + "_Service_" +
                                                    module_.AufloesungText + ".gif"));
        });
        trap([&] {
            // Uses the size the image has at this moment, so it has to follow the picture's
            // assignment; the same holds for Top.
            deref(ServiceSym).set("Left", Mitte(ServicePic, ServiceSym, "Width"));
        });
        trap([&] {
            deref(ServiceSym).set("Top", Mitte(ServicePic, ServiceSym, "Height"));
        });
        trap([&] { deref(ServicePic).set("Visible", Variant::boolean(True)); });
    } else {
        // Hiding the box is enough here: the sign keeps its old picture and position, and both are
        // set again when the bit returns.
        trap([&] { deref(ServicePic).set("Visible", Variant::boolean(False)); });
    }

    // Key pictures are loaded only for keys on offer, and before the rows below are made visible,
    // so a key does not appear with an outdated picture.
    if (trap.test([&] { return (BitsVS & BitOK) != 0; }))
        trap([&] {
            deref(Antwort1).set(dispid::KeyPicture, LadeBild(site_, "Standard\\OK_" + module_.AufloesungText + ".gif"));
        });
    if (trap.test([&] { return (BitsVS & BitRepeat) != 0; }))
        trap([&] {
            deref(Antwort2)
                .set(dispid::KeyPicture, LadeBild(site_, "Standard\\" + OcxName + "\\" + OcxName + "_Repeat_" +
                                                             module_.AufloesungText + ".gif"));
        });

    // A shown row gets its top before it is made visible, caption first, then key.
    auto zeigeZeile = [&](const ObjectRef &beschr, const ObjectRef &taste, float designTop) {
        // FaktorY converts the design position to the current screen: 9225 at a factor of 2
        // becomes 18450.
        const float top = designTop * module_.FaktorY;
        trap([&] { deref(beschr).set("Top", top); });
        trap([&] { deref(beschr).set("Visible", Variant::boolean(True)); });
        trap([&] { deref(taste).set("Top", top); });
        trap([&] { deref(taste).set("Visible", Variant::boolean(True)); });
    };
    auto versteckeZeile = [&](const ObjectRef &beschr, const ObjectRef &taste) {
        trap([&] { deref(beschr).set("Visible", Variant::boolean(False)); });
        trap([&] { deref(taste).set("Visible", Variant::boolean(False)); });
    };
    // A single offered key always sits in the upper answer row.
    if (trap.test([&] { return (BitsVS & BitOK) != 0; })) {
        zeigeZeile(Antwort1Beschr, Antwort1, UpperRowTop);
        // Repeat moves down only when OK holds the upper row; without OK, the branch below puts it
        // in the upper row instead.
        if (trap.test([&] { return (BitsVS & BitRepeat) != 0; }))
            zeigeZeile(Antwort2Beschr, Antwort2, LowerRowTop);
        else
            versteckeZeile(Antwort2Beschr, Antwort2);
    } else {
        versteckeZeile(Antwort1Beschr, Antwort1);
        if (trap.test([&] { return (BitsVS & BitRepeat) != 0; }))
            zeigeZeile(Antwort2Beschr, Antwort2, UpperRowTop);
        else
            versteckeZeile(Antwort2Beschr, Antwort2);
    }

    // Has to remain the final step: Start's reset to -1 and this store together decide whether the
    // next cycle displays the bits again.
    trap([&] { AltWerte[0] = BitsVS; });
}

} // namespace qph
