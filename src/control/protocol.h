#pragma once

// What the control shares with its machines and its hosts: the handshake's variables and bits,
// the size and answer rows of the design layout, its colours, and the plant's error log. The
// ports, the panel, its simulator and qph-machine take these from here, never write them again.

#include "automation/types.h"

#include <string>
#include <string_view>

namespace qph::protocol {

// The layout is designed for a screen 1280 pixels wide at 15 twips per pixel; the control's
// design size, in twips.
inline constexpr Int16 DesignAufloesung = 1280;
inline constexpr Int16 DesignTwipsProPixel = 15;
inline constexpr float DesignBreite = 17700;
inline constexpr float DesignHoehe = 10650;

// Design tops of the two answer rows, in twips.
inline constexpr float ObereZeile = 7800;
inline constexpr float UntereZeile = 9225;

// The control's colours (00BBGGRR): grey while the machine asks for nothing, yellow for a
// warning, red for a fault.
inline constexpr Colour Grau = 12632256; // 00C0C0C0
inline constexpr Colour Gelb = 60138;    // 0000EAEA
inline constexpr Colour Rot = 4210943;   // 004040FF

// The machine's request word bits_vs.
inline constexpr Int16 BitGelb = 2;
inline constexpr Int16 BitRot = 4;
inline constexpr Int16 BitOK = 8;
inline constexpr Int16 BitService = 16;
inline constexpr Int16 BitRepeat = 32;

// The operator's answer word bits_zs: bit 3 answers OK, bit 5 Repeat.
inline constexpr Int16 AntwortOK = 8;
inline constexpr Int16 AntwortRepeat = 32;

// The seven handshake members of a machine, in the order the poll cycle reads them; a Modbus
// controller holds them in seven consecutive registers in the same order.
inline constexpr const char *ApparatSuffix = "_mw_ph_apparat>";
inline constexpr const char *AuftragSuffix = "_mw_ph_auftrag>";
inline constexpr const char *StatusSuffix = "_mw_ph_status>";
inline constexpr const char *Button1Suffix = "_mw_ph_button1>";
inline constexpr const char *Button2Suffix = "_mw_ph_button2>";
inline constexpr const char *BitsVSSuffix = "_mw_ph_bits_vs>";
inline constexpr const char *BitsZSSuffix = "_mw_ph_bits_zs>";
inline constexpr const char *HandshakeSuffixes[7] = {ApparatSuffix, AuftragSuffix, StatusSuffix, Button1Suffix,
                                                     Button2Suffix, BitsVSSuffix,  BitsZSSuffix};

// A handshake variable: "Ch1." + designation + "_T_rezept<.m" + designation + suffix.
inline constexpr std::string_view HandshakeKopf = "Ch1.";
inline constexpr std::string_view HandshakeMitte = "_T_rezept<.m";
inline std::string HandshakeName(std::string_view designation, std::string_view suffix)
{
    std::string name;
    name.reserve(HandshakeKopf.size() + HandshakeMitte.size() + 2 * designation.size() + suffix.size());
    return name.append(HandshakeKopf).append(designation).append(HandshakeMitte).append(designation).append(suffix);
}

// The plant's parameter-handling error log, which another program of the plant writes.
inline constexpr const char *LogPfad = "C:\\RuzuzEdodad\\qph_errors.log";

} // namespace qph::protocol
