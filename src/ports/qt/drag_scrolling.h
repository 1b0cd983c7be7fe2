#pragma once

#include <functional>

class QScrollBar;
class QWidget;

namespace qph::qt {

// Lets the operator scroll `bar` from `area` and the widgets in it that leave the mouse to it:
// a drag (a finger's swipe arrives as one) moves one step for each `stepHeight()` pixels, and
// the wheel one step for each notch. Every step goes through the bar as its own arrow keys do,
// so whoever follows the bar sees the operator's scroll and nothing else.
// The area is marked with the property kTakesDrags, so that a scrolling page around it leaves a
// drag that starts there to the area.
void scrollByDragging(QWidget &area, QScrollBar &bar, std::function<int()> stepHeight);

// The property of a widget whose own drag scrolls something of its own.
constexpr const char *kTakesDrags = "qphTakesDrags";

// Whether the widget `at` lies in an area that scrolls by dragging itself.
bool takesDrags(const QWidget *at);

} // namespace qph::qt
