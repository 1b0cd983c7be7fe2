#pragma once

#include <QLatin1String>
#include <QStringView>

// The class a .ui form names for ParameterH, as uic, QUiLoader, Designer and the page loader
// read it: the installed form control, by the name its meta-object gives it. Pages saved by
// earlier versions name the design widget of the build tree, or "ParameterH".
namespace qph::designer {
inline constexpr char kWidgetClass[] = "QuenloParameterHandling::v1::FormControl";
inline constexpr char kBuildTreeWidgetClass[] = "qph::designer::ParameterHWidget";
inline constexpr char kFormerWidgetClass[] = "ParameterH";

// Whether a form's widget of class `name` is ParameterH, under any of its names.
inline bool isControlClass(QStringView name)
{
    return name == QLatin1String(kWidgetClass) || name == QLatin1String(kBuildTreeWidgetClass) ||
           name == QLatin1String(kFormerWidgetClass);
}
} // namespace qph::designer
