#pragma once

// Makes the panel lay out at 96 logical DPI, one pixel of a control's layout to one pixel of the
// screen, whatever QT_FONT_DPI or the desktop's DPI say; says so on standard error when it
// overrides a QT_FONT_DPI that was set. Call before the application object is made.
//
// The control sizes itself in twips, and its layout of each width class fills a screen of that
// many pixels at 15 twips per pixel, which is 96 DPI. Qt scales a window by a larger DPI over 96
// (1.25 at 120 DPI), which would push the control's keys off the screen of its class.
void layOutAt96Dpi();
