#include "log/log_cutting.h"

#include "automation/text.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qph {

// One line being cut: its characters, their estimated prefix widths, its blanks, and the real
// measurements taken so far. Positions are character indices.
struct LogCutter::Line {
    std::string_view text;
    std::vector<std::size_t> offset;   // byte offset of each character, and of the end
    std::vector<double> estimate;      // estimated width of the first i characters
    std::vector<std::size_t> blanks;   // indices of the blanks, ascending
    std::vector<std::uint32_t> keys;   // each character's UTF-8 bytes
    std::vector<bool> keepsForm;       // whether each character keeps its form beside any other
    // The ends (index + 1) of the characters that may narrow the text they are added to, after a
    // measured pair or inside a word of a joining script, ascending; found once the cut needs them.
    bool pairsFound = false;
    std::vector<std::size_t> narrowingEnds;
    std::vector<std::size_t> joinedEnds;
    std::unordered_map<std::uint64_t, float> widths; // real widths of [from, to)
    // From the start `boundsFrom`: the longest end known to fit, the shortest known wider.
    std::size_t boundsFrom = SIZE_MAX;
    std::size_t fitsUpTo = 0;
    std::size_t widerFrom = SIZE_MAX;
    std::size_t surelyWiderFrom = SIZE_MAX; // wider than W + slack, and so is every longer end
    // The most a piece can narrow, however many characters are added to it: twice the line's
    // widest character alone. Letters that join, a ligature or merged emoji take back at most
    // about one character's width at the cut.
    float slack = 0;
    // The widest piece measured from `widestFrom`, and its end.
    std::size_t widestFrom = SIZE_MAX;
    std::size_t widestEnd = 0;
    float widestWidth = 0;
    // The piece [shapedFrom, shapedTo) as the surface shaped it; a piece it would not shape is
    // not asked for again.
    std::shared_ptr<const ShapedText> shaped;
    std::size_t shapedFrom = 0;
    std::size_t shapedTo = 0;
    std::size_t refusedFrom = SIZE_MAX;
    std::size_t refusedTo = 0;

    std::string_view piece(std::size_t from, std::size_t to) const
    {
        return text.substr(offset[from], offset[to] - offset[from]);
    }

    // Empty, for `line`; what the buffers hold stays allocated.
    void reset(std::string_view line)
    {
        text = line;
        offset.clear();
        estimate.clear();
        blanks.clear();
        keys.clear();
        keepsForm.clear();
        pairsFound = false;
        narrowingEnds.clear();
        joinedEnds.clear();
        widths.clear();
        boundsFrom = SIZE_MAX;
        fitsUpTo = 0;
        widerFrom = SIZE_MAX;
        surelyWiderFrom = SIZE_MAX;
        slack = 0;
        widestFrom = SIZE_MAX;
        shaped.reset();
        shapedFrom = 0;
        shapedTo = 0;
        refusedFrom = SIZE_MAX;
        refusedTo = 0;
    }
};

LogCutter::LogCutter(TextMeasure measure, TextShaping shape)
    : measure_(std::move(measure)), shape_(std::move(shape)), line_(std::make_unique<Line>())
{
}

LogCutter::~LogCutter() = default;

// Characters shaped at once from a row's start: a whole usual line, and for a very long one
// some rows ahead, so that the rows a full table still takes do not cost the whole line.
constexpr std::size_t kShapedCharacters = 512;

std::optional<float> LogCutter::shapedWidth(Line &line, std::size_t from, std::size_t to)
{
    if (!shape_)
        return std::nullopt;
    const auto fromShaping = [&]() -> std::optional<float> {
        if (!line.shaped || from < line.shapedFrom || to > line.shapedTo)
            return std::nullopt;
        const std::size_t base = line.offset[line.shapedFrom];
        return line.shaped->width(line.offset[from] - base, line.offset[to] - base);
    };
    if (const std::optional<float> width = fromShaping())
        return width;
    // Not inside what was shaped, or not known from that shaping (a row starting where the font
    // joins across): shaped again from the row's own start, unless that was just done or refused.
    if (line.shaped && from == line.shapedFrom && to <= line.shapedTo)
        return std::nullopt;
    if (from >= line.refusedFrom && to <= line.refusedTo)
        return std::nullopt;
    const std::size_t end = std::min(line.offset.size() - 1, from + std::max(to - from, kShapedCharacters));
    line.shaped = shape_(std::string(line.piece(from, end)));
    line.shapedFrom = from;
    line.shapedTo = end;
    if (!line.shaped) {
        line.refusedFrom = from;
        line.refusedTo = end;
        return std::nullopt;
    }
    return fromShaping();
}

float LogCutter::measured(Line &line, std::size_t from, std::size_t to)
{
    if (from == to)
        return 0;
    const std::uint64_t key = (std::uint64_t(from) << 32) | std::uint64_t(to);
    if (auto it = line.widths.find(key); it != line.widths.end())
        return it->second;
    const std::optional<float> shaped = shapedWidth(line, from, to);
    const float width = shaped ? *shaped : measure_(std::string(line.piece(from, to)));
    line.widths.emplace(key, width);
    realSum_ += width;
    estimateSum_ += line.estimate[to] - line.estimate[from];
    noteNarrowing(line, from, to, width);
    return width;
}

// Whether two pieces measured from the same start show the text narrowing by more than the slack
// as it gets longer: then no longer piece can be taken as wider from the slack, in this font.
void LogCutter::noteNarrowing(Line &line, std::size_t from, std::size_t to, float width)
{
    if (line.widestFrom != from) {
        line.widestFrom = from;
        line.widestEnd = from;
        line.widestWidth = 0;
    }
    const bool longerNarrower = to > line.widestEnd ? width < line.widestWidth - line.slack
                                                    : width > line.widestWidth + line.slack;
    if (longerNarrower)
        narrowsBeyondSlack_ = true;
    if (width > line.widestWidth) {
        line.widestWidth = width;
        line.widestEnd = to;
    }
}

namespace {

// Whether a character keeps its form whatever its neighbours are, so that only a kerned pair can
// change the width it adds: Latin, Greek, Cyrillic, punctuation, symbols, CJK and Hangul
// syllables. Arabic and the other joining scripts, combining marks, joiners, bidirectional
// controls, emoji (which sequences merge) and damaged bytes do not.
bool keepsItsForm(const Utf8Char &character)
{
    const char32_t cp = character.codePoint;
    if (character.damaged)
        return false;
    if (cp < 0x80)
        return true;
    const auto in = [cp](char32_t a, char32_t b) { return cp >= a && cp <= b; };
    return in(0xA0, 0x2FF) || in(0x370, 0x482) || in(0x48A, 0x52F) || in(0x1E00, 0x1FFF) ||
           in(0x2010, 0x2029) || in(0x2030, 0x205E) || in(0x2070, 0x2BFF) || in(0x2E80, 0x9FFF) ||
           in(0xAC00, 0xD7A3) || in(0xF900, 0xFAFF) || in(0xFF01, 0xFFEF);
}

} // namespace

// Whether the pair of characters ending at k narrows the text: from the line's shaping where it
// tells, as the pair measured alone would be. A pair of characters that keep their form narrows
// every text alike, so once known it is kept for every line in this font.
bool LogCutter::pairNarrows(Line &line, std::size_t k)
{
    std::optional<float> width;
    if (line.shaped && k - 1 >= line.shapedFrom && k + 1 <= line.shapedTo) {
        const std::size_t base = line.offset[line.shapedFrom];
        width = line.shaped->width(line.offset[k - 1] - base, line.offset[k + 1] - base);
    }
    return (width ? *width : measure_(std::string(line.piece(k - 1, k + 1)))) <
           charWidth(line.keys[k - 1], line.piece(k - 1, k));
}

void LogCutter::findNarrowingPairs(Line &line)
{
    const std::size_t n = line.keys.size();
    line.pairsFound = true;
    for (std::size_t k = 1; k < n; ++k) {
        const std::uint32_t before = line.keys[k - 1];
        const std::uint32_t added = line.keys[k];
        bool narrowing = false;
        bool joined = false;
        if ((before | added) < 0x80) {
            Narrows &known = asciiPairNarrows_[before * 128 + added];
            if (known == Narrows::No)
                continue; // by far the most common case
            if (known == Narrows::Unknown)
                known = pairNarrows(line, k) ? Narrows::Yes : Narrows::No;
            narrowing = known == Narrows::Yes;
        } else if (before != ' ' && added != ' ' && (!line.keepsForm[k - 1] || !line.keepsForm[k])) {
            joined = true;
        } else {
            const std::uint64_t pair = std::uint64_t(before) << 32 | added;
            auto known = pairNarrows_.find(pair);
            if (known == pairNarrows_.end())
                known = pairNarrows_.emplace(pair, pairNarrows(line, k)).first;
            narrowing = known->second;
        }
        if (narrowing)
            line.narrowingEnds.push_back(k + 1);
        if (joined)
            line.joinedEnds.push_back(k + 1);
    }
    if (line.joinedEnds.empty())
        return;
    // A word whose forms join is measured whole after its blank: added to a text it may still
    // narrow it, and then its end counts as a narrowing end.
    bool added = false;
    for (std::size_t b = 0; b < line.blanks.size(); ++b) {
        const std::size_t start = line.blanks[b] + 1;
        const std::size_t end = b + 1 < line.blanks.size() ? line.blanks[b + 1] : n;
        if (end <= start)
            continue;
        const auto joined = std::upper_bound(line.joinedEnds.begin(), line.joinedEnds.end(), start + 1);
        if (joined == line.joinedEnds.end() || *joined > end)
            continue;
        if (wordNarrows(line, start, end)) {
            line.narrowingEnds.push_back(end);
            added = true;
        }
    }
    if (added)
        std::sort(line.narrowingEnds.begin(), line.narrowingEnds.end());
}

// Whether the word [start, end), after its blank, is narrower with the blank than the blank alone:
// from the line's shaping where it tells, else measured; kept for every line in this font.
bool LogCutter::wordNarrows(Line &line, std::size_t start, std::size_t end)
{
    std::string word(line.piece(start, end));
    if (const auto known = wordNarrows_.find(word); known != wordNarrows_.end())
        return known->second;
    std::optional<float> width;
    if (line.shaped && start - 1 >= line.shapedFrom && end <= line.shapedTo) {
        const std::size_t base = line.offset[line.shapedFrom];
        width = line.shaped->width(line.offset[start - 1] - base, line.offset[end] - base);
    }
    const bool narrows = (width ? *width : measure_(std::string(line.piece(start - 1, end)))) < charWidth(' ', " ");
    wordNarrows_.emplace(std::move(word), narrows);
    return narrows;
}

// Whether the piece from `from` is known to be no narrower at any end in [shorter, longer] than
// at `shorter`: no character added in between narrows the text, no whole word added in between
// was measured to narrow it, and no word of a joining script is cut at `shorter` or at `longer`
// (inside such a word the forms, and so the widths, change with every letter).
bool LogCutter::grows(Line &line, std::size_t from, std::size_t shorter, std::size_t longer)
{
    const std::size_t first = std::max(shorter, from + 1);
    if (first >= longer)
        return true;
    if (!line.pairsFound)
        findNarrowingPairs(line);
    if (line.narrowingEnds.empty() && line.joinedEnds.empty())
        return true; // most lines: every character widens the text
    // Whether one of `ends` lies in (first, last].
    const auto anyIn = [first](const std::vector<std::size_t> &ends, std::size_t last) {
        const auto after = std::upper_bound(ends.begin(), ends.end(), first);
        return after != ends.end() && *after <= last;
    };
    if (anyIn(line.narrowingEnds, longer))
        return false;
    if (shorter > from && line.keys[shorter - 1] != ' ' && line.keys[shorter] != ' ') {
        const auto blank = std::lower_bound(line.blanks.begin(), line.blanks.end(), shorter);
        const std::size_t wordEnd = std::min(longer, blank == line.blanks.end() ? line.keys.size() : *blank);
        if (anyIn(line.joinedEnds, wordEnd))
            return false;
    }
    if (longer < line.keys.size() && line.keys[longer - 1] != ' ' && line.keys[longer] != ' ') {
        // The word `longer` cuts, from its second letter on, where that lies beyond `shorter`.
        const auto blank = std::lower_bound(line.blanks.begin(), line.blanks.end(), longer);
        const std::size_t wordStart = blank == line.blanks.begin() ? 0 : *(blank - 1) + 1;
        const auto joined = std::upper_bound(line.joinedEnds.begin(), line.joinedEnds.end(),
                                             std::max(first, wordStart + 1));
        if (joined != line.joinedEnds.end() && *joined <= longer)
            return false;
    }
    return true;
}

double LogCutter::scale() const { return realSum_ > 0 && estimateSum_ > 0 ? realSum_ / estimateSum_ : 1.0; }

// The first end in (at, to] where the piece from the row's start is estimated wider than
// `target`, given that the piece up to `at` is `width` wide; to + 1 if none is.
std::size_t LogCutter::estimatedPass(const Line &line, std::size_t to, std::size_t at, double width,
                                     double target) const
{
    const double limit = line.estimate[at] + (target - width) / scale();
    const auto first = line.estimate.begin() + static_cast<std::ptrdiff_t>(at + 1);
    const auto last = line.estimate.begin() + static_cast<std::ptrdiff_t>(to + 1);
    return static_cast<std::size_t>(std::upper_bound(first, last, limit) - line.estimate.begin());
}

// Whether [from, to) is wider than W. What was measured from the same start decides first where
// the width is known to grow in between; a long rest is never measured whole where it is known to
// grow: the first probe is just past where the estimate passes W, and a probe that still fits
// moves on from its real width.
bool LogCutter::wider(Line &line, std::size_t from, std::size_t to)
{
    if (from == to)
        return 0 > W_;
    if (line.boundsFrom != from) {
        line.boundsFrom = from;
        line.fitsUpTo = from;
        line.widerFrom = SIZE_MAX;
        line.surelyWiderFrom = SIZE_MAX;
    }
    if (to <= line.fitsUpTo && grows(line, from, to, line.fitsUpTo))
        return false;
    if (to >= line.widerFrom && grows(line, from, line.widerFrom, to))
        return true;
    if (to >= line.surelyWiderFrom)
        return true;
    const auto record = [&](std::size_t end) {
        const float width = measured(line, from, end);
        if (width > W_ + line.slack)
            line.surelyWiderFrom = std::min(line.surelyWiderFrom, end);
        if (width > W_)
            line.widerFrom = std::min(line.widerFrom, end);
        else
            line.fitsUpTo = std::max(line.fitsUpTo, end);
        return width > W_;
    };
    std::size_t probe = estimatedPass(line, to, from, 0.0, W_);
    if (probe > to)
        return record(to);
    // One character beyond, so that an estimate a little short rarely costs a second measurement,
    // and on to a near blank, so that a wider probe is also the longer neighbour of the row cut;
    // a blank far off, past a long word, is not waited for.
    std::size_t step = std::max<std::size_t>(1, (probe - from) / 16);
    const auto blank = std::lower_bound(line.blanks.begin(), line.blanks.end(), probe + 1);
    probe = blank != line.blanks.end() && *blank <= probe + 1 + step ? *blank : probe + 1;
    probe = std::min(to, probe);
    for (int attempt = 0;; ++attempt) {
        const bool over = record(probe);
        if (probe == to)
            return over;
        if (over && (probe >= line.surelyWiderFrom || grows(line, from, probe, to)))
            return true;
        // Where the width may still fall, on to where it is wider than the most it can fall.
        std::size_t next =
            estimatedPass(line, to, probe, measured(line, from, probe), over ? W_ + line.slack : W_);
        if (attempt >= 2) {
            // The estimate keeps falling short: grow geometrically so a long word stays cheap.
            next = std::max(next, probe + step);
            step *= 2;
        }
        probe = std::min(to, std::max(next, probe + 1));
    }
}

// The longest end in (wider, top] that fits, testing from `top` down, given that `wider` does
// not fit; nothing where none does or the width is known to grow from `wider` on.
std::optional<std::size_t> LogCutter::fitBeyond(Line &line, std::size_t from, std::size_t wider, std::size_t top,
                                                const std::function<std::size_t(std::size_t)> &below)
{
    if (top <= wider || grows(line, from, wider, top))
        return std::nullopt;
    // Ends from the first one wider than W by more than the slack need no test: the text never
    // falls back by that much, so the search stays within the few ends around the row's width.
    this->wider(line, from, top);
    for (std::size_t end = top; end > wider; end = below(end)) {
        if (end >= line.surelyWiderFrom) {
            end = line.surelyWiderFrom;
            continue;
        }
        if (!this->wider(line, from, end))
            return end;
    }
    return std::nullopt;
}

// The end of the piece cut from [from, to), a text wider than W: the longest start ending before
// a blank that fits, else the longest start of the first word that fits, else one character.
// "Longest" as the rule finds it, testing from the long end: where the width is not known to
// grow, a longer piece that fits beyond one that does not is still found.
std::size_t LogCutter::pieceEnd(Line &line, std::size_t from, std::size_t to)
{
    const auto lo = std::lower_bound(line.blanks.begin(), line.blanks.end(), from);
    const auto hi = std::lower_bound(lo, line.blanks.end(), to);
    const auto count = static_cast<std::ptrdiff_t>(hi - lo);
    const double base = line.estimate[from];
    const double limit = W_ / scale();
    auto estimatedFit = [&](std::size_t end) { return line.estimate[end] - base <= limit; };

    std::size_t wordEnd = to; // known wider than W
    if (count > 0) {
        // Start at the longest blank cut the estimate accepts, then walk until the real
        // measurement agrees: this cut fits and the next longer one does not.
        std::ptrdiff_t i = std::partition_point(lo, hi, estimatedFit) - lo - 1;
        i = std::max<std::ptrdiff_t>(i, 0);
        while (i >= 0) {
            if (wider(line, from, lo[i])) {
                --i;
                continue;
            }
            if (i + 1 == count || wider(line, from, lo[i + 1]))
                break;
            ++i;
        }
        // The blank after the walk's cut (or the whole rest) is wider; so are the longer ones
        // where the width is known to grow.
        if (i + 1 < count) {
            const auto previousBlank = [&](std::size_t end) {
                const auto at = std::lower_bound(lo, hi, end);
                return at == lo ? from : *(at - 1);
            };
            if (const auto longer = fitBeyond(line, from, lo[i + 1], hi[-1], previousBlank))
                return *longer;
        }
        if (i >= 0)
            return lo[i] == from ? from + 1 : lo[i]; // a blank at the row's very start gives an empty row
        wordEnd = *lo;
    }

    // Inside the first word, character by character: the longest start that fits.
    if (wordEnd == from)
        return from + 1;
    std::size_t end = from;
    {
        const auto first = line.estimate.begin() + static_cast<std::ptrdiff_t>(from);
        const auto last = line.estimate.begin() + static_cast<std::ptrdiff_t>(wordEnd);
        end = static_cast<std::size_t>(std::partition_point(first, last, [&](double e) { return e - base <= limit; }) -
                                       line.estimate.begin());
        end = std::clamp(end == from ? from : end - 1, from, wordEnd - 1);
    }
    for (;;) {
        if (wider(line, from, end)) {
            if (end == from)
                break;
            --end;
            continue;
        }
        if (end + 1 == wordEnd || wider(line, from, end + 1))
            break;
        ++end;
    }
    if (const auto longer = fitBeyond(line, from, end + 1, wordEnd - 1, [](std::size_t e) { return e - 1; }))
        end = *longer;
    // A row narrower than one character still takes one, so the line always gets shorter.
    return end == from ? from + 1 : end;
}

float LogCutter::charWidth(std::uint32_t key, std::string_view character)
{
    if (key < 0x80) {
        float &width = asciiWidths_[key];
        if (width < 0)
            width = std::max(0.0f, measure_(std::string(character)));
        return width;
    }
    auto known = charWidths_.find(key);
    if (known == charWidths_.end())
        known = charWidths_.emplace(key, std::max(0.0f, measure_(std::string(character)))).first;
    return known->second;
}

void LogCutter::forgetMeasurements()
{
    asciiWidths_ = unmeasured();
    charWidths_.clear();
    asciiPairNarrows_.fill(Narrows::Unknown);
    pairNarrows_.clear();
    wordNarrows_.clear();
    keptCuts_.clear();
    keptCutBytes_ = 0;
    narrowsBeyondSlack_ = false;
    realSum_ = 0;
    estimateSum_ = 0;
}

// Characters and pairs beyond ASCII kept at most: a log of ever new scripts does not grow the
// tables without end.
constexpr std::size_t kMaxKeptOutsideAscii = 1 << 16;

// Lines whose rows are kept, and their bytes, at most: a log's lines shown again cost a look-up.
constexpr std::size_t kMaxKeptCuts = 512;
constexpr std::size_t kMaxKeptCutBytes = 1 << 20;

std::vector<std::string> LogCutter::cut(std::string_view text, float W, std::size_t maxRows)
{
    std::string key(text);
    key.append(reinterpret_cast<const char *>(&W), sizeof W);
    if (const auto kept = keptCuts_.find(key); kept != keptCuts_.end()) {
        const std::vector<std::string> &rows = kept->second.rows;
        if (kept->second.complete || maxRows <= rows.size())
            return {rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(maxRows, rows.size()))};
    }
    const bool bounded = !narrowsBeyondSlack_;
    std::vector<std::string> rows = cutAnew(text, W, maxRows);
    if (bounded && narrowsBeyondSlack_)
        rows = cutAnew(text, W, maxRows); // as the rule searches, now that the slack does not hold
    if (keptCuts_.size() >= kMaxKeptCuts || keptCutBytes_ + key.size() > kMaxKeptCutBytes) {
        keptCuts_.clear();
        keptCutBytes_ = 0;
    }
    keptCutBytes_ += key.size();
    keptCuts_.insert_or_assign(std::move(key), KeptCut{rows, rows.size() < maxRows});
    return rows;
}

std::vector<std::string> LogCutter::cutAnew(std::string_view text, float W, std::size_t maxRows)
{
    W_ = W;
    if (charWidths_.size() > kMaxKeptOutsideAscii)
        charWidths_.clear();
    if (pairNarrows_.size() > kMaxKeptOutsideAscii)
        pairNarrows_.clear();
    if (wordNarrows_.size() > kMaxKeptOutsideAscii)
        wordNarrows_.clear();
    Line &line = *line_;
    line.reset(text);
    line.estimate.push_back(0);
    float widest = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char character = utf8CharAt(text, pos);
        const std::size_t length = character.length;
        // A character's UTF-8 bytes (at most four) packed into one key.
        std::uint32_t key = 0;
        for (std::size_t i = 0; i < length; ++i)
            key = (key << 8) | static_cast<unsigned char>(text[pos + i]);
        if (key == ' ')
            line.blanks.push_back(line.offset.size());
        line.keys.push_back(key);
        line.keepsForm.push_back(keepsItsForm(character));
        line.offset.push_back(pos);
        const float known = key < 0x80 ? asciiWidths_[key] : -1.0f;
        const float width = known >= 0 ? known : charWidth(key, text.substr(pos, length));
        widest = std::max(widest, width);
        line.estimate.push_back(line.estimate.back() + width);
        pos += length;
    }
    line.offset.push_back(text.size());
    line.slack = narrowsBeyondSlack_ ? std::numeric_limits<float>::infinity() : 2 * widest;

    std::vector<std::string> rows;
    std::size_t from = 0;
    std::size_t to = line.offset.size() - 1;
    while (rows.size() < maxRows) {
        if (from == to || !wider(line, from, to)) {
            rows.emplace_back(trimmed(line.piece(from, to), kRowBlanks));
            break;
        }
        const std::size_t end = pieceEnd(line, from, to);
        rows.emplace_back(trimmed(line.piece(from, end), kRowBlanks));
        // The rest loses its blanks at both ends before it is tested again.
        from = end;
        while (from < to && text[line.offset[from]] == ' ')
            ++from;
        while (to > from && text[line.offset[to - 1]] == ' ')
            --to;
    }
    return rows;
}

} // namespace qph
