#pragma once

// The least height, in pixels, of anything on the panel an operator touches: the bar's keys and
// choices as much as the sign-in dialog's fields and keys.
inline constexpr int kTouchPixels = 40;
