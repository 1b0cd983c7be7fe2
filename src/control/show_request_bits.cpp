/*
 * Translates the machine's request word into what the operator sees: the control's colour, the
 * service sign and the answer keys on offer. Timer_Timer calls it when BitsVS differs from
 * AltWerte[0], after the captions have been written, and lends it its trap. The last step stores
 * the word shown, so the display rests until the word changes or Start resets the memory to -1.
 */
#include "control/parameter_h.h"
#include "protocol/design.h"
#include "protocol/handshake.h"

#include "services/lade_bild.h"

namespace qph {

using namespace protocol;

// The request-bit display: runs inside the poll cycle, on its trap, whenever BitsVS changed.
void ParameterH::ShowRequestBits(Trap &trap)
{
    Colour colour = Grey;
    if (trap.test([&] { return (BitsVS & BitYellow) != 0; }))
        trap([&] { colour = Yellow; });
    // Tested after yellow so that red wins when both bits are set.
    if (trap.test([&] { return (BitsVS & BitRed) != 0; }))
        trap([&] { colour = Red; });

    // Whether the control is coloured already is judged from AuftragBeschr, not from a stored value.
    if (trap.test([&] { return toLong(deref(AuftragBeschr).get(dispid::BackColor)) != colour; })) {
        // The order matters: the surface is cleared after its new colour is set, and clearing
        // wipes the frame, which is then drawn again.
        trap([&] { site_.surface().setBackColor(colour); });
        trap([&] { site_.surface().cls(); });
        trap([&] { FrameAroundControl(); });
        // Each element is paired with the id its colour is set through. AuftragBeschr has to stay
        // in the list: the test above reads its colour, and without the update it would keep
        // finding a difference.
        const std::pair<const ObjectRef *, Int32> coloured[] = {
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
        for (const auto &element : coloured)
            trap([&] { deref(*element.first).set(element.second, Variant(Int32(colour))); });
    }

    if (trap.test([&] { return (BitsVS & BitService) != 0; })) {
        trap([&] {
            // The picture goes in before the centring below, which reads the image's Width and
            // Height; the box is shown last, once its content is in place.
            deref(ServiceSym)
                .set("Picture", LadeBild(site_, "Standard\\" + OcxName + "\\" + OcxName + "_Service_" +
                                                    module_.AufloesungText + ".gif"));
        });
        trap([&] {
            deref(ServiceSym).set("Left", Centred(ServicePic, ServiceSym, "Width"));
        });
        trap([&] {
            deref(ServiceSym).set("Top", Centred(ServicePic, ServiceSym, "Height"));
        });
        trap([&] { deref(ServicePic).set("Visible", Variant::boolean(True)); });
    } else {
        trap([&] { deref(ServicePic).set("Visible", Variant::boolean(False)); });
    }

    if (trap.test([&] { return (BitsVS & BitOK) != 0; }))
        trap([&] {
            deref(Antwort1).set(dispid::KeyPicture, LadeBild(site_, "Standard\\OK_" + module_.AufloesungText + ".gif"));
        });
    if (trap.test([&] { return (BitsVS & BitRepeat) != 0; }))
        trap([&] {
            // The Repeat picture comes from the folder named by OcxName, whereas the OK picture is
            // shared directly under Standard.
            deref(Antwort2)
                .set(dispid::KeyPicture, LadeBild(site_, "Standard\\" + OcxName + "\\" + OcxName + "_Repeat_" +
                                                             module_.AufloesungText + ".gif"));
        });

    // A shown row gets its top before it is made visible, caption first, then key.
    auto showRow = [&](const ObjectRef &label, const ObjectRef &key, float designTop) {
        // Design tops are scaled to the screen: 7800 with a factor of 0.5 becomes 3900.
        const float top = designTop * module_.FaktorY;
        trap([&] { deref(label).set("Top", top); });
        trap([&] { deref(label).set("Visible", Variant::boolean(True)); });
        trap([&] { deref(key).set("Top", top); });
        trap([&] { deref(key).set("Visible", Variant::boolean(True)); });
    };
    auto hideRow = [&](const ObjectRef &label, const ObjectRef &key) {
        trap([&] { deref(label).set("Visible", Variant::boolean(False)); });
        trap([&] { deref(key).set("Visible", Variant::boolean(False)); });
    };
    // A single offered key always sits in the upper answer row.
    if (trap.test([&] { return (BitsVS & BitOK) != 0; })) {
        showRow(Antwort1Beschr, Antwort1, UpperRowTop);
        if (trap.test([&] { return (BitsVS & BitRepeat) != 0; }))
            showRow(Antwort2Beschr, Antwort2, LowerRowTop);
        else
            hideRow(Antwort2Beschr, Antwort2);
    } else {
        hideRow(Antwort1Beschr, Antwort1);
        if (trap.test([&] { return (BitsVS & BitRepeat) != 0; }))
            showRow(Antwort2Beschr, Antwort2, UpperRowTop);
        else
            hideRow(Antwort2Beschr, Antwort2);
    }

    // Stored only after the display work, as the mark that this word has been shown.
    trap([&] { AltWerte[0] = BitsVS; });
}

} // namespace qph
