#pragma once

#include <functional>

class QScrollBar;
class QWidget;

namespace qph::qt {

// Lets the operator scroll `bar` from `area` and the widgets in it that leave the mouse to it:
// a drag (a finger's swipe arrives as one) moves one step for each `stepHeight()` pixels, and
// the wheel one step for each notch. Every step goes through the bar as its own arrow keys do,
// so whoever follows the bar sees the operator's scroll and nothing else.
void scrollByDragging(QWidget &area, QScrollBar &bar, std::function<int()> stepHeight);

} // namespace qph::qt
