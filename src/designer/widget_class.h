#pragma once

// The class a .ui form names for ParameterH, as uic, QUiLoader, Designer and the page loader
// read it; pages saved before the design widget had its own name still say "ParameterH".
namespace qph::designer {
inline constexpr char kWidgetClass[] = "qph::designer::ParameterHWidget";
inline constexpr char kFormerWidgetClass[] = "ParameterH";
} // namespace qph::designer
