#pragma once

#include "platform/shaped_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qph {

// Rows lose their blanks (character 32) at both ends; a tab or other white space stays.
inline constexpr std::string_view kRowBlanks = " ";

// The width of a text in twips, as the control's surface measures it in its current font.
using TextMeasure = std::function<float(const std::string &text)>;
// The text shaped as a whole, giving the widths of its pieces as TextMeasure would; nothing where
// the surface cannot tell, and each piece is measured on its own.
using TextShaping = std::function<std::shared_ptr<const ShapedText>(const std::string &text)>;

// Cuts prepared log lines into rows no wider than W: a piece is the line shortened at its last
// blank, word by word, while it is too wide, and inside a single word too wide for a row
// character by character; rows lose their blanks at both ends. A row narrower than one character
// still takes one character, so cutting always ends.
//
// The cut is found from estimated prefix widths (each distinct character measured once) and
// confirmed by measuring the chosen piece and its longer neighbour, so the rows are those of the
// step-by-step rule while the cost grows about linearly with the line. The estimate only chooses
// what to measure; every decision rests on a real measurement. A text does not always get wider
// with every character added: a kerned pair can take more than its second character adds, and a
// joining script takes narrower forms inside a word ("ي" alone is wider than "يا"). So a longer
// piece is taken to be wider only where that is known: every pair of neighbours in between was
// measured not to narrow (a character is taken to change the width together with its neighbour
// only), and no word of a joining or combining script is completed in between (its forms stay
// inside the word, so a whole word added never narrows). Elsewhere the pieces are tested from the
// long end, as the rule does. Where the surface shapes a line as a whole, the pieces between its
// safe cuts take their widths from that one shaping. What is learnt of the font (each character's
// width, which pairs narrow the text) is kept from one cut to the next, until forgetMeasurements,
// and so are the rows of the lines last cut, so that a line cut again costs a look-up.
// Inside a word whose width is not known to grow, a piece wider than the row by more than twice
// the line's widest character ends the search: joined letters, ligatures and merged emoji take
// back about one character's width at a cut, never more, so no longer piece fits again, and a
// long word costs a few measurements of a row each instead of one for every end. A font whose
// text narrows by more than that (a ligature of many letters into one narrow glyph) cannot be cut
// exactly within that cost: where two pieces measured from one start show it, the line is cut
// again, and every line after it until forgetMeasurements, by the rule's own search from the long
// end; where nothing measured shows it, its rows can differ from the rule's. None of the fonts the
// tests and the benchmarks cut with narrows by more.
class LogCutter {
public:
    explicit LogCutter(TextMeasure measure, TextShaping shape = {});
    ~LogCutter();
    LogCutter(const LogCutter &) = delete;
    LogCutter &operator=(const LogCutter &) = delete;

    // At most `maxRows` rows of `line`, in order; an empty line gives one empty row.
    std::vector<std::string> cut(std::string_view line, float W, std::size_t maxRows = SIZE_MAX);
    // The measure now measures otherwise (another font): what was learnt of the old one is dropped.
    void forgetMeasurements();

private:
    struct Line;
    std::vector<std::string> cutAnew(std::string_view line, float W, std::size_t maxRows);
    bool wider(Line &line, std::size_t from, std::size_t to);
    float measured(Line &line, std::size_t from, std::size_t to);
    void noteNarrowing(Line &line, std::size_t from, std::size_t to, float width);
    std::optional<float> shapedWidth(Line &line, std::size_t from, std::size_t to);
    double scale() const;
    std::size_t estimatedPass(const Line &line, std::size_t to, std::size_t at, double width, double target) const;
    std::size_t pieceEnd(Line &line, std::size_t from, std::size_t to);
    std::optional<std::size_t> fitBeyond(Line &line, std::size_t from, std::size_t wider, std::size_t top,
                                         const std::function<std::size_t(std::size_t)> &below);
    bool pairNarrows(Line &line, std::size_t k);
    bool wordNarrows(Line &line, std::size_t start, std::size_t end);
    void findNarrowingPairs(Line &line);
    bool grows(Line &line, std::size_t from, std::size_t shorter, std::size_t longer);

    TextMeasure measure_;
    TextShaping shape_;
    std::unique_ptr<Line> line_; // the line being cut; its buffers serve the next line too
    float charWidth(std::uint32_t key, std::string_view character);

    // Each character's width, by its UTF-8 bytes; ASCII in a table (below zero: not yet measured).
    std::array<float, 128> asciiWidths_ = unmeasured();
    std::unordered_map<std::uint32_t, float> charWidths_;
    static std::array<float, 128> unmeasured()
    {
        std::array<float, 128> widths{};
        widths.fill(-1.0f);
        return widths;
    }
    // Whether a pair narrows the text, by the two characters' keys; pairs of ASCII characters,
    // which most lines are made of, in a table of their own so that a line costs no hashing.
    enum class Narrows : std::uint8_t { Unknown, No, Yes };
    std::array<Narrows, 128 * 128> asciiPairNarrows_{};
    std::unordered_map<std::uint64_t, bool> pairNarrows_;
    std::unordered_map<std::string, bool> wordNarrows_; // joined words, measured after a blank
    // The rows of lines cut before, by line and width; complete where no row limit stopped them.
    struct KeptCut {
        std::vector<std::string> rows;
        bool complete = false;
    };
    std::unordered_map<std::string, KeptCut> keptCuts_;
    std::size_t keptCutBytes_ = 0;
    bool narrowsBeyondSlack_ = false; // seen in this font: the search takes no slack
    float W_ = 0;
    // Real over estimated width of what was measured so far: the sum of single characters misses
    // the font's kerning, so the scaled estimate finds the cut with fewer real measurements.
    double realSum_ = 0;
    double estimateSum_ = 0;
};

} // namespace qph
