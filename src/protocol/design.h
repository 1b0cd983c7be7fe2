#pragma once

#include "automation/types.h"

// The control's design layout and colours, which the ports, the panel and the designer draw with.
namespace qph::protocol {

// The layout is designed for a screen 1280 pixels wide at 15 twips per pixel; the control's
// design size, in twips.
inline constexpr Int16 DesignAufloesung = 1280;
inline constexpr Int16 DesignTwipsPerPixel = 15;
inline constexpr float DesignWidth = 17700;
inline constexpr float DesignHeight = 10650;

// Design tops of the two answer rows, in twips.
inline constexpr float UpperRowTop = 7800;
inline constexpr float LowerRowTop = 9225;

// The control's colours (00BBGGRR): grey while the machine asks for nothing, yellow for a
// warning, red for a fault.
inline constexpr Colour Grey = 12632256;  // 00C0C0C0
inline constexpr Colour Yellow = 60138;   // 0000EAEA
inline constexpr Colour Red = 4210943;    // 004040FF

} // namespace qph::protocol
