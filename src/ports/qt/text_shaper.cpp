#include "ports/qt/text_shaper.h"

#include "log/log_text.h"

#include <QChar>
#include <QList>
#include <QPointF>

#include <hb-ot.h>
#include <hb.h>

#include <cmath>

namespace qph::qt {

namespace {

// Qt's pen positions are 26.6 fixed point.
constexpr double kUnitsPerPixel = 64;

// Qt itemizes a text into runs of at most this many UTF-16 units and shapes each apart.
constexpr std::size_t kMaxRunUnits = 4000;

// A character that Qt lays out in one left-to-right Latin run with its neighbours, shaped on its
// own cluster: no control, mark, format or separator character, nothing right-to-left or of
// another script.
bool simpleCharacter(char32_t cp)
{
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
        return false;
    switch (QChar::category(cp)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        break;
    }
    switch (QChar::direction(cp)) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirON:
    case QChar::DirWS:
        break;
    default:
        return false;
    }
    const QChar::Script script = QChar::script(cp);
    return script == QChar::Script_Latin || script == QChar::Script_Common;
}

} // namespace

bool TextShaper::ready()
{
    if (tried_)
        return font_ != nullptr;
    tried_ = true;
    raw_ = QRawFont::fromFont(qfont_);
    buffer_ = hb_buffer_create();
    if (!raw_.isValid())
        return false;
    face_ = hb_face_create_for_tables(&TextShaper::tableOf, this, nullptr);
    hb_face_set_upem(face_, static_cast<unsigned>(raw_.unitsPerEm()));
    // The font's own tables give the glyphs and the positioning; the advances come from Qt's
    // font engine, hinted as Qt measures them.
    hb_font_t *parent = hb_font_create(face_);
    hb_ot_font_set_funcs(parent);
    font_ = hb_font_create_sub_font(parent);
    hb_font_destroy(parent);
    hb_font_funcs_t *funcs = hb_font_funcs_create();
    hb_font_funcs_set_glyph_h_advances_func(funcs, &TextShaper::advancesOf, nullptr, nullptr);
    hb_font_funcs_make_immutable(funcs);
    hb_font_set_funcs(font_, funcs, this, nullptr);
    hb_font_funcs_destroy(funcs);
    const qreal pixels = raw_.pixelSize();
    const auto scale = static_cast<int>(std::lround(pixels * kUnitsPerPixel));
    hb_font_set_scale(font_, scale, -scale);
    hb_font_set_ppem(font_, static_cast<unsigned>(pixels), static_cast<unsigned>(pixels));
    hb_font_set_ptem(font_, static_cast<float>(qfont_.pointSizeF()));
    return true;
}

TextShaper::~TextShaper()
{
    hb_buffer_destroy(buffer_);
    hb_font_destroy(font_);
    hb_face_destroy(face_);
}

hb_blob_t *TextShaper::tableOf(hb_face_t *, std::uint32_t tag, void *self)
{
    auto *shaper = static_cast<TextShaper *>(self);
    auto [it, added] = shaper->tables_.try_emplace(tag);
    if (added) {
        const char name[4] = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16),
                              static_cast<char>(tag >> 8), static_cast<char>(tag)};
        it->second = shaper->raw_.fontTable(name);
    }
    if (it->second.isEmpty())
        return hb_blob_get_empty();
    return hb_blob_create(it->second.constData(), static_cast<unsigned>(it->second.size()),
                          HB_MEMORY_MODE_READONLY, nullptr, nullptr);
}

void TextShaper::advancesOf(hb_font_t *, void *self, unsigned count, const std::uint32_t *glyphs,
                            unsigned glyphStride, std::int32_t *advances, unsigned advanceStride, void *)
{
    auto *shaper = static_cast<TextShaper *>(self);
    std::vector<std::int32_t> &known = shaper->advances_;
    const auto glyphAt = [&](unsigned i) {
        return *reinterpret_cast<const std::uint32_t *>(reinterpret_cast<const char *>(glyphs) + i * glyphStride);
    };
    QList<quint32> missing;
    for (unsigned i = 0; i < count; ++i) {
        const std::uint32_t glyph = glyphAt(i);
        if (glyph >= known.size())
            known.resize(glyph + 1, -1);
        if (known[glyph] < 0) {
            missing.push_back(glyph);
            known[glyph] = 0; // asked for once even when it appears twice
        }
    }
    if (!missing.isEmpty()) {
        const QList<QPointF> measured = shaper->raw_.advancesForGlyphIndexes(missing);
        for (qsizetype i = 0; i < missing.size() && i < measured.size(); ++i)
            known[missing[i]] = static_cast<std::int32_t>(std::lround(measured[i].x() * kUnitsPerPixel));
    }
    for (unsigned i = 0; i < count; ++i)
        *reinterpret_cast<std::int32_t *>(reinterpret_cast<char *>(advances) + i * advanceStride) = known[glyphAt(i)];
}

std::optional<ShapedText> TextShaper::shape(const std::string &utf8, double twipsPerPixel)
{
    if (utf8.size() > kMaxRunUnits)
        return std::nullopt;
    bool latin = false;
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t cp = 0;
        const std::size_t length = utf8Sequence(utf8, pos, cp);
        if (length == 0 || !simpleCharacter(cp))
            return std::nullopt;
        latin = latin || QChar::script(cp) == QChar::Script_Latin;
        pos += length;
    }
    if (!ready())
        return std::nullopt;

    // As Qt's engine shapes one run: its direction and script set, the language the process's
    // default, kerning on, no flags.
    hb_buffer_clear_contents(buffer_);
    hb_buffer_add_utf8(buffer_, utf8.data(), static_cast<int>(utf8.size()), 0, static_cast<int>(utf8.size()));
    hb_buffer_set_direction(buffer_, HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer_, latin ? HB_SCRIPT_LATIN : HB_SCRIPT_COMMON);
    hb_buffer_guess_segment_properties(buffer_);
    hb_buffer_set_flags(buffer_, HB_BUFFER_FLAG_DEFAULT);
    const hb_feature_t kerning{HB_TAG('k', 'e', 'r', 'n'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
    hb_shape(font_, buffer_, &kerning, 1);
    if (!hb_buffer_allocation_successful(buffer_))
        return std::nullopt;

    unsigned count = 0;
    const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer_, &count);
    const hb_glyph_position_t *position = hb_buffer_get_glyph_positions(buffer_, nullptr);
    ShapedText shaped;
    shaped.penAt.assign(utf8.size() + 1, -1);
    shaped.unitsPerPixel = kUnitsPerPixel;
    shaped.twipsPerPixel = twipsPerPixel;
    std::int32_t pen = 0;
    for (unsigned g = 0; g < count; ++g) {
        // A character the font lacks is drawn by Qt in a fallback font.
        if (info[g].codepoint == 0)
            return std::nullopt;
        const bool clusterStart = g == 0 || info[g - 1].cluster != info[g].cluster;
        if (clusterStart && !(hb_glyph_info_get_glyph_flags(&info[g]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK))
            shaped.penAt[info[g].cluster] = pen;
        pen += position[g].x_advance;
    }
    shaped.penAt[0] = 0;
    shaped.penAt[utf8.size()] = pen;
    return shaped;
}

} // namespace qph::qt
