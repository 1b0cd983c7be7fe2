#pragma once

#include "automation/automation_object.h"

#include <QFont>

class QPaintDevice;

namespace qph::qt {

// A font as the automation side sees it: a QFont and the character set, which QFont lacks.
struct FontState {
    QFont font;
    Int16 charset = 0;
};

// Reads one attribute by name or standard id (0 Name, 2 Size, 3 Bold, 7 Weight, 8 Charset);
// anything else fails with 438.
Variant fontAttribute(const FontState &state, const Member &member);
// Sets one attribute; a size that is not positive fails with 380.
void setFontAttribute(FontState &state, const Member &member, const Variant &value);

// The design font of an element.
QFont fontFromDesign(const std::string &name, double pointSize, int weight, bool bold);

// A font's size in points, also when it was given in pixels (at the device's logical DPI).
double pointSize(const QFont &font, const QPaintDevice *device);

} // namespace qph::qt
