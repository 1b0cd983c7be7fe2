#pragma once

#include "platform/shaped_text.h"

#include <QFont>

#include <memory>
#include <string>

namespace qph::qt {

class HarfBuzzFont;

// Shapes a text with HarfBuzz as Qt's own text engine shapes it for QFontMetricsF: the same
// runs (found by the bidirectional algorithm, here GNU FriBidi's, and by Qt's rule for the
// scripts of common characters), and each run alone with the same face, size, advances and
// features. HarfBuzz tells where a run can be cut without shaping either side again, so the
// width of a piece of the text follows from the one shaping; only the runs a piece has of its own
// (a blank or a number at its ends taking another direction alone) are shaped again. Only texts
// in Latin, Arabic, Hebrew and common characters the font has, with their non-spacing marks, are
// taken, without controls or format characters; anything else is left to QFontMetricsF.
class TextShaper {
public:
    // `font` resolved for the device it is measured on. Its tables are read when the first text
    // it takes comes, so that lines it leaves to Qt cost it nothing.
    explicit TextShaper(const QFont &font) : qfont_(font) {}

    // Nothing when the text is not one it takes.
    std::shared_ptr<const ShapedText> shape(const std::string &utf8, double twipsPerPixel);

private:
    QFont qfont_;
    std::shared_ptr<HarfBuzzFont> font_; // shared with the texts it shaped
};

} // namespace qph::qt
