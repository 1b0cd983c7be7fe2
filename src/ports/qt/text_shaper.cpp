#include "ports/qt/text_shaper.h"

#include "automation/text.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QPointF>
#include <QRawFont>

#include <fribidi.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qph::qt {

namespace {

// Qt's pen positions are 26.6 fixed point.
constexpr double kUnitsPerPixel = 64;

// Qt 6.4 itemizes a text into runs of at most 4096 UTF-16 units and shapes each apart; a text
// of at most this many UTF-8 bytes (never fewer than its UTF-16 units) stays one run, with a
// margin for another Qt version.
constexpr std::size_t kMaxRunUnits = 4000;

// A character whose run Qt finds as this shaper does: no control, format or separator character
// (the explicit bidirectional controls are format characters), only Latin, Arabic, Hebrew,
// common characters and the non-spacing marks on them. A mark takes the script and the direction
// of the character before it, as in Qt, and HarfBuzz keeps it in that character's cluster, so no
// cut falls between them; spacing and enclosing marks belong to scripts not taken here. A mark of
// a script of its own (the Hebrew points) is taken only on a character of that script: Qt measures
// one on an Arabic letter otherwise than its runs here would.
bool takenCharacter(char32_t cp, QChar::Script script)
{
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
        return false;
    switch (QChar::category(cp)) {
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
    return script == QChar::Script_Latin || script == QChar::Script_Arabic || script == QChar::Script_Hebrew ||
           script == QChar::Script_Common || script == QChar::Script_Inherited;
}

// What the shaper reads of a character, looked up once for the ASCII ones that most log lines
// are made of.
struct CharacterKind {
    bool taken = false;
    QChar::Script script = QChar::Script_Common;
    FriBidiCharType type = FRIBIDI_TYPE_ON;
};

CharacterKind lookUpKind(char32_t cp)
{
    const QChar::Script script = QChar::script(cp);
    return {takenCharacter(cp, script), script, fribidi_get_bidi_type(cp)};
}

CharacterKind kindOf(char32_t cp)
{
    static const auto ascii = [] {
        std::vector<CharacterKind> table(0x80);
        for (char32_t c = 0; c < 0x80; ++c)
            table[c] = lookUpKind(c);
        return table;
    }();
    return cp < 0x80 ? ascii[cp] : lookUpKind(cp);
}

hb_script_t hbScript(QChar::Script script)
{
    switch (script) {
    case QChar::Script_Latin:
        return HB_SCRIPT_LATIN;
    case QChar::Script_Arabic:
        return HB_SCRIPT_ARABIC;
    case QChar::Script_Hebrew:
        return HB_SCRIPT_HEBREW;
    default:
        return HB_SCRIPT_COMMON;
    }
}

// Positions and counts within a text fit in 16 bits, and every script in 8: the surface keeps
// hundreds of shaped lines, and each of their characters costs what is kept of it here.
static_assert(kMaxRunUnits <= UINT16_MAX);
static_assert(QChar::ScriptCount <= UINT8_MAX + 1);

// The characters of a text, with what finding its runs reads of them.
struct Characters {
    std::vector<char32_t> codePoints;
    std::vector<std::uint16_t> byteAt; // of each character, and of the end
    std::vector<FriBidiCharType> types;
    std::vector<FriBidiBracketType> brackets;
    std::vector<std::uint8_t> scripts; // each character's own, a QChar::Script
    QChar::Script script(std::size_t i) const { return static_cast<QChar::Script>(scripts[i]); }
    // Characters before each one (and before the end): of type R, AL or AN; paired brackets;
    // Latin; Arabic or Hebrew.
    struct Counts {
        std::uint16_t rightToLeft = 0;
        std::uint16_t brackets = 0;
        std::uint16_t latin = 0;
        std::uint16_t rightToLeftScript = 0;
    };
    std::vector<Counts> before;
};

// A run as Qt shapes it: characters [from, to), their direction and script.
struct Run {
    std::size_t from = 0;
    std::size_t to = 0;
    bool rightToLeft = false;
    QChar::Script script = QChar::Script_Common;
};

// The runs of characters [from, to) laid out alone, as Qt finds them: the levels of the
// bidirectional algorithm with the direction of the first strong character, common characters
// in the script of those before them (leading ones in the first script), a new run wherever the
// level or the script changes. Empty when the algorithm fails. `rightToLeft`, when given, is
// set to the direction of the whole.
std::vector<Run> runsOf(const Characters &c, std::size_t from, std::size_t to, bool *rightToLeft = nullptr)
{
    const std::size_t n = to - from;
    // Scratch kept between calls: the surface measures on one thread, many pieces a line.
    thread_local std::vector<FriBidiLevel> levels;
    thread_local std::vector<QChar::Script> scripts;
    levels.assign(n, 0);
    if (rightToLeft)
        *rightToLeft = false;
    // Without right-to-left characters every level is 0.
    if (c.before[to].rightToLeft != c.before[from].rightToLeft) {
        FriBidiParType direction = FRIBIDI_PAR_ON;
        if (fribidi_get_par_embedding_levels_ex(c.types.data() + from, c.brackets.data() + from,
                                                static_cast<FriBidiStrIndex>(n), &direction, levels.data()) == 0)
            return {};
        if (rightToLeft)
            *rightToLeft = FRIBIDI_IS_RTL(direction);
    }
    scripts.assign(n, QChar::Script_Common);
    QChar::Script current = QChar::Script_Common;
    std::size_t start = 0;
    const auto fill = [&](std::size_t end) {
        std::fill(scripts.begin() + static_cast<std::ptrdiff_t>(start), scripts.begin() + static_cast<std::ptrdiff_t>(end),
                  current);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const QChar::Script own = c.script(from + i);
        if (own == current || own <= QChar::Script_Common)
            continue;
        if (current > QChar::Script_Common) {
            fill(i);
            start = i;
        }
        current = own;
    }
    fill(n);

    std::vector<Run> runs;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 0 || levels[i] != levels[i - 1] || scripts[i] != scripts[i - 1])
            runs.push_back({from + i, from + i, (levels[i] & 1) != 0, scripts[i]});
        runs.back().to = from + i + 1;
    }
    return runs;
}

} // namespace

// HarfBuzz's face and font for one Qt font: the font's own tables read through QRawFont give
// the glyphs and the positioning, Qt's font engine the advances, hinted as Qt measures them.
class HarfBuzzFont {
public:
    explicit HarfBuzzFont(const QFont &font) : raw_(QRawFont::fromFont(font)), buffer_(hb_buffer_create())
    {
        if (!raw_.isValid())
            return;
        face_ = hb_face_create_for_tables(&HarfBuzzFont::tableOf, this, nullptr);
        hb_face_set_upem(face_, static_cast<unsigned>(raw_.unitsPerEm()));
        hb_font_t *parent = hb_font_create(face_);
        hb_ot_font_set_funcs(parent);
        font_ = hb_font_create_sub_font(parent);
        hb_font_destroy(parent);
        hb_font_funcs_t *funcs = hb_font_funcs_create();
        hb_font_funcs_set_glyph_h_advances_func(funcs, &HarfBuzzFont::advancesOf, nullptr, nullptr);
        hb_font_funcs_make_immutable(funcs);
        hb_font_set_funcs(font_, funcs, this, nullptr);
        hb_font_funcs_destroy(funcs);
        // As Qt sets its own HarfBuzz fonts: the pixel size in 26.6, ppem and point size.
        const qreal pixels = raw_.pixelSize();
        const auto scale = static_cast<int>(std::lround(pixels * kUnitsPerPixel));
        hb_font_set_scale(font_, scale, -scale);
        hb_font_set_ppem(font_, static_cast<unsigned>(pixels), static_cast<unsigned>(pixels));
        hb_font_set_ptem(font_, static_cast<float>(font.pointSizeF()));
        if (!takeHinting())
            release();
    }
    ~HarfBuzzFont()
    {
        hb_buffer_destroy(buffer_);
        release();
    }
    HarfBuzzFont(const HarfBuzzFont &) = delete;
    HarfBuzzFont &operator=(const HarfBuzzFont &) = delete;

    bool valid() const { return font_ != nullptr; }

    // One run shaped alone, as Qt's engine shapes a run: its direction and script set, the
    // language the process's default, kerning on, no flags. The pen position in 1/64 px before
    // each character and at the end, counted in the order of the characters whatever the
    // direction, -1 where the run cannot be cut; nothing when the font lacks a character (Qt
    // then draws it in a fallback font).
    std::optional<std::vector<std::int32_t>> shapeRun(const char32_t *codePoints, std::size_t length,
                                                      bool rightToLeft, QChar::Script script)
    {
        // Qt gives a character the font's own cmap lacks to a fallback font, even where HarfBuzz
        // could compose it from glyphs the font has (U+06C0 from U+06D5 and U+0654).
        for (std::size_t k = 0; k < length; ++k) {
            hb_codepoint_t glyph = 0;
            if (!hb_font_get_nominal_glyph(font_, codePoints[k], &glyph))
                return std::nullopt;
        }
        const auto n = static_cast<int>(length);
        hb_buffer_clear_contents(buffer_);
        hb_buffer_add_utf32(buffer_, reinterpret_cast<const std::uint32_t *>(codePoints), n, 0, n);
        hb_buffer_set_direction(buffer_, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer_, hbScript(script));
        hb_buffer_guess_segment_properties(buffer_);
        hb_buffer_set_flags(buffer_, HB_BUFFER_FLAG_DEFAULT);
        const hb_feature_t kerning{HB_TAG('k', 'e', 'r', 'n'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
        hb_shape(font_, buffer_, &kerning, 1);
        if (!hb_buffer_allocation_successful(buffer_))
            return std::nullopt;

        unsigned count = 0;
        const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer_, &count);
        const hb_glyph_position_t *position = hb_buffer_get_glyph_positions(buffer_, nullptr);
        std::vector<std::int64_t> &advance = advance_;
        std::vector<char> &starts = starts_;
        std::vector<char> &unsafe = unsafe_;
        advance.assign(length, 0);
        starts.assign(length, 0);
        unsafe.assign(length, 0);
        for (unsigned g = 0; g < count; ++g) {
            if (info[g].codepoint == 0 || info[g].cluster >= length)
                return std::nullopt;
            advance[info[g].cluster] += wholePixels_ ? (position[g].x_advance + 32) & -64 : position[g].x_advance;
            starts[info[g].cluster] = 1;
            if (hb_glyph_info_get_glyph_flags(&info[g]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK)
                unsafe[info[g].cluster] = 1;
        }
        std::vector<std::int32_t> penAt(length + 1, -1);
        std::int64_t pen = 0;
        for (std::size_t k = 0; k < length; ++k) {
            if (starts[k] && !unsafe[k])
                penAt[k] = static_cast<std::int32_t>(pen);
            pen += advance[k];
        }
        penAt[0] = 0;
        penAt[length] = static_cast<std::int32_t>(pen);
        return penAt;
    }

private:
    void release()
    {
        hb_font_destroy(font_);
        hb_face_destroy(face_);
        font_ = nullptr;
        face_ = nullptr;
    }

    // Where Qt hints a font's advances (full or medium hinting) it also rounds every glyph's
    // advance, kerning included, to a whole pixel once a run is shaped; where it does not, it
    // keeps the design advances as they are. Which of the two shows in the advances of a few
    // common glyphs; a font whose design advances are whole pixels there tells neither, and is
    // left to Qt's measurement.
    bool takeHinting()
    {
        QList<quint32> glyphs = raw_.glyphIndexesForString(QStringLiteral("aeinorstAVW05 "));
        glyphs.removeAll(0);
        if (glyphs.isEmpty())
            return false;
        const QList<QPointF> hinted = raw_.advancesForGlyphIndexes(glyphs);
        const QList<QPointF> design = raw_.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
        bool differ = false;
        bool wholeDesign = true;
        for (qsizetype i = 0; i < glyphs.size() && i < hinted.size() && i < design.size(); ++i) {
            differ = differ || hinted[i].x() != design[i].x();
            wholeDesign = wholeDesign && design[i].x() == std::round(design[i].x());
        }
        wholePixels_ = differ;
        return differ || !wholeDesign;
    }

    static hb_blob_t *tableOf(hb_face_t *, hb_tag_t tag, void *self)
    {
        auto *font = static_cast<HarfBuzzFont *>(self);
        auto [it, added] = font->tables_.try_emplace(tag);
        if (added) {
            const char name[4] = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16),
                                  static_cast<char>(tag >> 8), static_cast<char>(tag)};
            it->second = font->raw_.fontTable(name);
        }
        if (it->second.isEmpty())
            return hb_blob_get_empty();
        return hb_blob_create(it->second.constData(), static_cast<unsigned>(it->second.size()),
                              HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    }

    static void advancesOf(hb_font_t *, void *self, unsigned count, const hb_codepoint_t *glyphs, unsigned glyphStride,
                           hb_position_t *advances, unsigned advanceStride, void *)
    {
        std::vector<std::int32_t> &known = static_cast<HarfBuzzFont *>(self)->advances_;
        const auto glyphAt = [&](unsigned i) {
            return *reinterpret_cast<const hb_codepoint_t *>(reinterpret_cast<const char *>(glyphs) + i * glyphStride);
        };
        QList<quint32> missing;
        for (unsigned i = 0; i < count; ++i) {
            const hb_codepoint_t glyph = glyphAt(i);
            if (glyph >= known.size())
                known.resize(glyph + 1, -1);
            if (known[glyph] < 0) {
                missing.push_back(glyph);
                known[glyph] = 0; // asked for once even when it appears twice
            }
        }
        if (!missing.isEmpty()) {
            const QList<QPointF> measured = static_cast<HarfBuzzFont *>(self)->raw_.advancesForGlyphIndexes(missing);
            for (qsizetype i = 0; i < missing.size() && i < measured.size(); ++i)
                known[missing[i]] = static_cast<std::int32_t>(std::lround(measured[i].x() * kUnitsPerPixel));
        }
        for (unsigned i = 0; i < count; ++i)
            *reinterpret_cast<hb_position_t *>(reinterpret_cast<char *>(advances) + i * advanceStride) =
                known[glyphAt(i)];
    }

    QRawFont raw_;
    std::unordered_map<hb_tag_t, QByteArray> tables_; // kept alive while HarfBuzz reads them
    std::vector<std::int32_t> advances_;              // by glyph, in 1/64 px; -1 where not yet asked for
    hb_face_t *face_ = nullptr;
    hb_font_t *font_ = nullptr;
    hb_buffer_t *buffer_ = nullptr;
    bool wholePixels_ = false; // Qt rounds each glyph's advance to a whole pixel
    // Scratch of shapeRun, by cluster.
    std::vector<std::int64_t> advance_;
    std::vector<char> starts_;
    std::vector<char> unsafe_;
};

namespace {

// A run of the whole text and its pen positions.
struct ShapedRun {
    Run run;
    std::vector<std::int32_t> penAt;
};

// The text shaped run by run. A piece is laid out as Qt lays it out alone; each of its runs that
// lies inside a run of the whole text of the same direction and script, and starts and ends where
// that run can be cut, takes its width from the whole; any other is shaped on its own.
class ShapedLine final : public ShapedText {
public:
    ShapedLine(std::shared_ptr<HarfBuzzFont> font, Characters characters, std::vector<ShapedRun> runs,
               bool rightToLeft, double twipsPerPixel)
        : font_(std::move(font)), chars_(std::move(characters)), runs_(std::move(runs)), rightToLeft_(rightToLeft),
          twipsPerPixel_(twipsPerPixel)
    {
    }

    std::optional<float> width(std::size_t fromByte, std::size_t toByte) const override
    {
        const std::size_t from = characterAt(fromByte);
        const std::size_t to = characterAt(toByte);
        if (from == kNone || to == kNone || from > to)
            return std::nullopt;
        if (from == to)
            return 0.0f;
        std::int64_t pen = 0;
        const Characters::Counts &a = chars_.before[from];
        const Characters::Counts &b = chars_.before[to];
        if (a.rightToLeft == b.rightToLeft && a.rightToLeftScript == b.rightToLeftScript) {
            // Left to right and at most Latin: one run, Latin if a Latin character is in it.
            const bool latin = a.latin != b.latin;
            if (!add(pen, {from, to, false, latin ? QChar::Script_Latin : QChar::Script_Common}))
                return std::nullopt;
        } else if (hasRunsOfTheWhole(from, to)) {
            for (auto r = runContaining(from); r != runs_.end() && r->run.from < to; ++r) {
                Run piece = r->run;
                piece.from = std::max(piece.from, from);
                piece.to = std::min(piece.to, to);
                if (!add(pen, piece))
                    return std::nullopt;
            }
        } else {
            const std::vector<Run> pieceRuns = runsOf(chars_, from, to);
            if (pieceRuns.empty())
                return std::nullopt;
            for (const Run &piece : pieceRuns)
                if (!add(pen, piece))
                    return std::nullopt;
        }
        return static_cast<float>(static_cast<double>(pen) / kUnitsPerPixel * twipsPerPixel_);
    }

private:
    static constexpr std::size_t kNone = SIZE_MAX;

    std::size_t characterAt(std::size_t byte) const
    {
        const auto it = std::lower_bound(chars_.byteAt.begin(), chars_.byteAt.end(), byte);
        return it != chars_.byteAt.end() && *it == byte ? static_cast<std::size_t>(it - chars_.byteAt.begin()) : kNone;
    }

    // Whether [from, to) alone falls into the runs of the whole, without running the algorithm
    // again. At each end either the piece ends where the whole does, or it has there what keeps
    // every rule that reads neighbours inside it: at its start a letter of the whole's direction
    // and of a script of its own (digits and separators look back to it, common characters take
    // its script, and its direction is the whole's), at its end a letter or a digit (no neutral
    // character waits for what follows); and no bracket, whose partner may lie outside.
    bool hasRunsOfTheWhole(std::size_t from, std::size_t to) const
    {
        if (chars_.before[to].brackets != chars_.before[from].brackets)
            return false;
        const auto isLetter = [](FriBidiCharType t) {
            return t == FRIBIDI_TYPE_LTR || t == FRIBIDI_TYPE_RTL || t == FRIBIDI_TYPE_AL;
        };
        const FriBidiCharType first = chars_.types[from];
        const bool startKeeps = from == 0 ? firstLetter_ < to && firstScript_ < to
                                          : isLetter(first) && (first != FRIBIDI_TYPE_LTR) == rightToLeft_ &&
                                                chars_.script(from) > QChar::Script_Common;
        const FriBidiCharType last = chars_.types[to - 1];
        const bool endKeeps = to == chars_.types.size() || isLetter(last) || last == FRIBIDI_TYPE_EN ||
                              last == FRIBIDI_TYPE_AN;
        return startKeeps && endKeeps;
    }

    std::vector<ShapedRun>::const_iterator runContaining(std::size_t at) const
    {
        const auto after = std::upper_bound(runs_.begin(), runs_.end(), at,
                                            [](std::size_t a, const ShapedRun &r) { return a < r.run.from; });
        return after == runs_.begin() ? runs_.end() : std::prev(after);
    }

    // Adds the width of one run of a piece: from the whole where it can, else shaped on its own.
    // Where the piece starts or ends inside a joined word, only its ends are shaped again, each up
    // to the nearest cut the whole marks safe and on to the next one, and taken where that shaping
    // marks the same cut safe too: a cut safe in the whole need not be safe once the text before
    // or after it changes (a ligature cut in two kerns otherwise with its neighbour).
    bool add(std::int64_t &pen, const Run &piece) const
    {
        const auto whole = runContaining(piece.from);
        if (whole != runs_.end() && piece.to <= whole->run.to && piece.rightToLeft == whole->run.rightToLeft &&
            piece.script == whole->run.script) {
            const auto penAt = [&](std::size_t at) { return whole->penAt[at - whole->run.from]; };
            const auto safeAfter = [&](std::size_t at) {
                while (at < piece.to && penAt(at) < 0)
                    ++at;
                return at;
            };
            const auto safeBefore = [&](std::size_t at) {
                while (at > piece.from && penAt(at) < 0)
                    --at;
                return at;
            };
            const std::size_t start = safeAfter(piece.from);
            const std::size_t end = safeBefore(piece.to);
            if (start == piece.from && end == piece.to) {
                pen += penAt(end) - penAt(start);
                return true;
            }
            if (start < end) {
                std::int64_t width = penAt(end) - penAt(start);
                bool known = true;
                if (start > piece.from) {
                    const std::size_t next = safeAfter(start + 1);
                    const auto margin = shapedAlone({piece.from, std::min(next, end), piece.rightToLeft, piece.script});
                    known = next <= end && margin && (*margin)[start - piece.from] >= 0;
                    width += known ? (*margin)[start - piece.from] : 0;
                }
                if (known && end < piece.to) {
                    const std::size_t previous = safeBefore(end - 1);
                    const auto margin = shapedAlone({std::max(previous, start), piece.to, piece.rightToLeft, piece.script});
                    const std::size_t at = end - std::max(previous, start);
                    known = previous >= start && margin && (*margin)[at] >= 0;
                    width += known ? margin->back() - (*margin)[at] : 0;
                }
                if (known) {
                    pen += width;
                    return true;
                }
            }
        }
        return addAlone(pen, piece);
    }

    std::optional<std::vector<std::int32_t>> shapedAlone(const Run &piece) const
    {
        return font_->shapeRun(chars_.codePoints.data() + piece.from, piece.to - piece.from, piece.rightToLeft,
                               piece.script);
    }

    bool addAlone(std::int64_t &pen, const Run &piece) const
    {
        const auto alone = shapedAlone(piece);
        if (!alone)
            return false;
        pen += alone->back();
        return true;
    }

    std::shared_ptr<HarfBuzzFont> font_;
    Characters chars_;
    std::vector<ShapedRun> runs_;
    bool rightToLeft_;
    double twipsPerPixel_;
    // The first letter of the whole, which sets its direction, and the first character of a
    // script of its own, which leading common characters take; the end where there is none.
    std::size_t firstLetter_ = firstOf([](FriBidiCharType t, QChar::Script) {
        return t == FRIBIDI_TYPE_LTR || t == FRIBIDI_TYPE_RTL || t == FRIBIDI_TYPE_AL;
    });
    std::size_t firstScript_ = firstOf([](FriBidiCharType, QChar::Script s) { return s > QChar::Script_Common; });

    template <typename Test>
    std::size_t firstOf(Test test) const
    {
        for (std::size_t i = 0; i < chars_.types.size(); ++i)
            if (test(chars_.types[i], chars_.script(i)))
                return i;
        return chars_.types.size();
    }
};

} // namespace

std::shared_ptr<const ShapedText> TextShaper::shape(const std::string &utf8, double twipsPerPixel)
{
    if (utf8.size() > kMaxRunUnits)
        return nullptr;
    // As many characters as bytes that start one, so that a line kept for long holds no spare room.
    const auto characters = static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; }));
    Characters chars;
    chars.byteAt.reserve(characters + 1);
    chars.codePoints.reserve(characters);
    chars.types.reserve(characters);
    chars.scripts.reserve(characters);
    chars.before.reserve(characters + 1);
    chars.before.emplace_back();
    for (std::size_t pos = 0; pos < utf8.size();) {
        // Damaged text is left to Qt, which shows each damaged byte as a replacement character.
        const auto [length, cp, damaged] = utf8CharAt(utf8, pos);
        if (damaged)
            return nullptr;
        const CharacterKind kind = kindOf(cp);
        if (!kind.taken)
            return nullptr;
        if (kind.type == FRIBIDI_TYPE_NSM && kind.script != QChar::Script_Inherited &&
            (chars.scripts.empty() || chars.script(chars.scripts.size() - 1) != kind.script))
            return nullptr;
        chars.codePoints.push_back(cp);
        chars.byteAt.push_back(static_cast<std::uint16_t>(pos));
        const QChar::Script script = kind.script;
        chars.scripts.push_back(static_cast<std::uint8_t>(script));
        const FriBidiCharType type = kind.type;
        chars.types.push_back(type);
        const bool rightToLeft = type == FRIBIDI_TYPE_RTL || type == FRIBIDI_TYPE_AL || type == FRIBIDI_TYPE_AN;
        Characters::Counts counts = chars.before.back();
        counts.rightToLeft += rightToLeft ? 1 : 0;
        counts.latin += script == QChar::Script_Latin ? 1 : 0;
        counts.rightToLeftScript += script == QChar::Script_Arabic || script == QChar::Script_Hebrew ? 1 : 0;
        chars.before.push_back(counts);
        pos += length;
    }
    chars.byteAt.push_back(static_cast<std::uint16_t>(utf8.size()));
    // Only the bidirectional algorithm reads the brackets, and it runs only where a character is
    // right to left.
    if (chars.before.back().rightToLeft > 0) {
        chars.brackets.resize(chars.codePoints.size());
        fribidi_get_bracket_types(reinterpret_cast<const FriBidiChar *>(chars.codePoints.data()),
                                  static_cast<FriBidiStrIndex>(chars.codePoints.size()), chars.types.data(),
                                  chars.brackets.data());
        std::uint16_t brackets = 0;
        for (std::size_t i = 0; i < chars.brackets.size(); ++i) {
            brackets += chars.brackets[i] != FRIBIDI_NO_BRACKET ? 1 : 0;
            chars.before[i + 1].brackets = brackets;
        }
    }

    if (!font_)
        font_ = std::make_shared<HarfBuzzFont>(qfont_);
    if (!font_->valid())
        return nullptr;

    std::vector<ShapedRun> shapedRuns;
    bool rightToLeft = false;
    if (!chars.codePoints.empty()) {
        const std::vector<Run> runs = runsOf(chars, 0, chars.codePoints.size(), &rightToLeft);
        if (runs.empty())
            return nullptr;
        for (const Run &run : runs) {
            auto penAt = font_->shapeRun(chars.codePoints.data() + run.from, run.to - run.from, run.rightToLeft,
                                         run.script);
            if (!penAt)
                return nullptr;
            shapedRuns.push_back({run, std::move(*penAt)});
        }
    }
    return std::make_shared<ShapedLine>(font_, std::move(chars), std::move(shapedRuns), rightToLeft, twipsPerPixel);
}

} // namespace qph::qt
