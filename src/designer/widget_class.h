#pragma once

// The class a .ui form names for ParameterH, as uic, QUiLoader, Designer and the page loader
// read it: the installed form control, by the name its meta-object gives it. Pages saved by
// earlier versions name the design widget of the build tree, or "ParameterH".
namespace qph::designer {
inline constexpr char kWidgetClass[] = "QuenloParameterHandling::v1::FormControl";
inline constexpr char kBuildTreeWidgetClass[] = "qph::designer::ParameterHWidget";
inline constexpr char kFormerWidgetClass[] = "ParameterH";
} // namespace qph::designer
