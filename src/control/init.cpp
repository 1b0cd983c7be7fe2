// Init: the one-time set-up of a control instance, and HoleOCXNamen.
#include "control/parameter_h.h"
#include "protocol/design.h"

#include "layout/mglobal_layout.h"
#include "services/shared_objects.h"

#include <cctype>
#include <string>
#include <string_view>

namespace qph {

namespace {

constexpr Int16 MinSchrift = 8;

// "…/QuenloParameterHandling.so" gives "QuenloParameterHandling".
// A shared library's file adds a "lib" prefix and a version suffix to its name on Linux
// ("libQuenloParameterHandling.so.1"); the name is the same as that of the module
// "QuenloParameterHandling.so", since the texts and pictures are found under it.
bool isSharedObjectSuffix(std::string_view suffix)
{
    if (!suffix.starts_with(".so"))
        return false;
    suffix.remove_prefix(3);
    // Each pass takes one dot and the digits behind it, so ".so", ".so.1" and ".so.1.12" are
    // accepted. ".so." fails because no digit follows the dot, and ".so.1a" fails on its second
    // pass, which starts at "a".
    while (!suffix.empty()) {
        if (suffix.size() < 2 || suffix[0] != '.' || !std::isdigit(static_cast<unsigned char>(suffix[1])))
            return false;
        suffix.remove_prefix(1);
        while (!suffix.empty() && std::isdigit(static_cast<unsigned char>(suffix[0])))
            suffix.remove_prefix(1);
    }
    return true;
}

// Both slash styles end the directory part. A shared-object ending is looked for first; without
// one, only the last extension goes, so "dir/Foo.ocx" gives "Foo" and "libFoo.dll" keeps its
// prefix as "libFoo".
std::string withoutDirectoryAndExtension(const std::string &path)
{
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The first ".so" need not be the ending: in "a.sound.so.1" the one at 1 is rejected because
    // "und" follows it, and the one at 7 matches, leaving "a.sound".
    for (std::size_t so = name.find(".so"); so != std::string::npos; so = name.find(".so", so + 1)) {
        if (so > 0 && isSharedObjectSuffix(std::string_view(name).substr(so))) {
            name.erase(so);
            // The length test keeps "lib.so" from ending up as an empty name.
            if (name.size() > 3 && name.starts_with("lib"))
                name.erase(0, 3);
            return name;
        }
    }
    // A dot at the very start is part of the name, so ".abc" stays whole.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

} // namespace

// When the module's file name cannot be had, the failure is reported under this function's name
// and the result is an empty string.
std::string HoleOCXNamen(Site &site, ErrorSink &sink)
{
    Trap trap(sink, "HoleOCXNamen", Trap::Mode::Armed);
    std::string name;
    trap([&] { name = withoutDirectoryAndExtension(site.moduleFileName()); });
    return name;
}

// Nearly every step has its own trap call, so a failing one is reported and the rest still run.
// The order matters: OcxName and LayoutTyp must be set before the steps below that use them.
void ParameterH::Init()
{
    Trap trap(reporter_, "Init", Trap::Mode::Armed);
    auto read = [this](const std::string &name) { return sharedVariableAccess(site_).ReadVariable(name); };

    trap([&] { Initialisiert = True; });
    trap([&] { OcxName = HoleOCXNamen(site_, reporter_); });
    // If this read or its conversion fails, the count keeps its former value and the loop below
    // runs with that.
    trap([&] { MaschinenAnzahl = toInteger(read("parameter<.maschinenanzahl>")); });
    // The bound is taken once; a 32-bit counter so that a bound of 32767 ends the loop.
    const Int32 count = MaschinenAnzahl;
    for (Int32 n = 1; n <= count; ++n)
        trap([&] {
            // The designation is read before its place is checked, so machines above 5 are still read.
            const Variant designation = read("parameter<.maschinenbez_" + std::to_string(n) + ">");
            // Raised inside the trap, so a machine without a place is reported and the loop goes
            // on with the next one.
            if (n > static_cast<Int32>(MaschinenBez.size()))
                raise(err::SubscriptOutOfRange);
            MaschinenBez[static_cast<std::size_t>(n - 1)] = toString(designation);
        });
    trap([&] { FormatDatum = toInteger(read("Ch-1.param_client<.formatdatum>")); });
    trap([&] { HoleAufloesung(site_, reporter_, protocol::DesignAufloesung); });
    // A test that fails counts as met, so LayoutTyp then becomes 1, not 2.
    if (trap.test([&] { return module_.Aufloesung == 800; }))
        trap([&] { LayoutTyp = 1; });
    else
        trap([&] { LayoutTyp = 2; });

    // The element is held by reference to the control's own member, so the table is only good
    // while this control lives.
    struct Placement {
        const ObjectRef &element;
        Bool16 SchriftAnpassen;
        Int32 layoutTypMember; // 0: the element takes no LayoutTyp
    };
    // Rows are worked through in this order; each picture box comes before the texts it contains.
    const Placement placements[] = {
        {MaschinenPic, False, dispid::LayoutTyp},   {ServicePic, False, dispid::LayoutTyp},
        {AuftragPic, False, dispid::LayoutTyp},     {AuftragBeschr, True, 0},
        {Auftrag, True, 0},                         {ApparatPic, False, dispid::LayoutTyp},
        {ApparatBeschr, True, 0},                   {Apparat, True, 0},
        {StatusPic, False, dispid::LayoutTyp},      {StatusBeschr, True, 0},
        {Status, True, 0},                          {Antwort1Beschr, True, dispid::LayoutTyp},
        {Antwort2Beschr, True, dispid::LayoutTyp},  {Antwort1, False, 0},
        {Antwort2, False, 0},                       {LogPic, False, dispid::LayoutTyp},
        {LogText[1], True, 0},                      {LogText[2], True, 0},
        {LogText[3], True, 0},                      {LogText[4], True, 0},
        {LogText[5], True, 0},                      {LogScrollBar, False, dispid::ScrollLayoutTyp},
    };
    for (const Placement &placement : placements) {
        trap([&] {
            PosObjekt(reporter_, placement.element, 0, 0, 0, 0, placement.SchriftAnpassen, MinSchrift, protocol::DesignAufloesung,
                      protocol::DesignTwipsPerPixel, protocol::DesignTwipsPerPixel, False);
        });
        // Trapped apart from the placement, so an element that could not be placed still gets its
        // LayoutTyp.
        if (placement.layoutTypMember != 0)
            trap([&] { deref(placement.element).set(Member(placement.layoutTypMember), Variant(LayoutTyp)); });
    }

    // The log lines are measured with the surface's font, so it takes the rows' font.
    auto rowFont = [this](Int32 attribute) {
        // The font is fetched anew for each attribute, inside the caller's trap, so one unreadable
        // attribute leaves the others to be copied.
        return deref(toObject(deref(LogText[1]).get(Member(dispid::StdFont)))).get(Member(attribute));
    };
    Surface &surface = site_.surface();
    trap([&] { surface.setFontAttribute("Name", rowFont(dispid::FontName)); });
    trap([&] { surface.setFontAttribute("Bold", rowFont(dispid::FontBold)); });
    trap([&] { surface.setFontAttribute("Charset", rowFont(dispid::FontCharset)); });
    trap([&] { surface.setFontAttribute("Weight", rowFont(dispid::FontWeight)); });
    trap([&] { surface.setFontAttribute("Size", rowFont(dispid::FontSize)); });

    // The same size resizeToDesign sets, but with a trap for each side, so a failing width does
    // not stop the height.
    trap([&] { surface.setWidth(singleChecked(double(protocol::DesignWidth * module_.FaktorX))); });
    trap([&] { surface.setHeight(singleChecked(double(protocol::DesignHeight * module_.FaktorY))); });

    // With OcxName "QuenloParameterHandling" the id is "@QuenloParameterHandling.10".
    trap([&] { deref(AuftragBeschr).set(Member(dispid::TextId), Variant("@" + OcxName + ".10")); });
    trap([&] { deref(ApparatBeschr).set(Member(dispid::TextId), Variant("@" + OcxName + ".20")); });
    trap([&] { deref(StatusBeschr).set(Member(dispid::TextId), Variant("@" + OcxName + ".30")); });
}

} // namespace qph
