#pragma once

#include "platform/shaped_text.h"

#include <QByteArray>
#include <QFont>
#include <QRawFont>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct hb_blob_t;
struct hb_face_t;
struct hb_font_t;
struct hb_buffer_t;

namespace qph::qt {

// Shapes a text with HarfBuzz as Qt's own text engine shapes it for QFontMetricsF: the same face,
// size, advances and features, one left-to-right run. HarfBuzz then tells where the text can be
// cut without shaping either side again, which one measurement per line cannot. Only texts that
// Qt lays out as one run in this one font are taken: Latin and common characters the font has,
// without controls, marks or format characters; anything else is left to QFontMetricsF.
class TextShaper {
public:
    // `font` resolved for the device it is measured on. Its tables are read when the first text
    // it takes comes, so that lines it leaves to Qt cost it nothing.
    explicit TextShaper(const QFont &font) : qfont_(font) {}
    ~TextShaper();
    TextShaper(const TextShaper &) = delete;
    TextShaper &operator=(const TextShaper &) = delete;

    std::optional<ShapedText> shape(const std::string &utf8, double twipsPerPixel);

private:
    bool ready();
    static hb_blob_t *tableOf(hb_face_t *face, std::uint32_t tag, void *self);
    static void advancesOf(hb_font_t *font, void *self, unsigned count, const std::uint32_t *glyphs,
                           unsigned glyphStride, std::int32_t *advances, unsigned advanceStride, void *);

    QFont qfont_;
    bool tried_ = false;
    QRawFont raw_;
    std::unordered_map<std::uint32_t, QByteArray> tables_; // kept alive while HarfBuzz reads them
    std::vector<std::int32_t> advances_; // by glyph, in 1/64 px; -1 where not yet asked for
    hb_face_t *face_ = nullptr;
    hb_font_t *font_ = nullptr;
    hb_buffer_t *buffer_ = nullptr;
};

} // namespace qph::qt
