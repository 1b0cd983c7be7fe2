#pragma once

#include "platform/shaped_text.h"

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
// what to measure; every decision rests on a real measurement. Widths are taken to grow
// with every character added, as they do for any font. Where the surface shapes a line as a
// whole, the pieces between its safe cuts take their widths from that one shaping.
class LogCutter {
public:
    explicit LogCutter(TextMeasure measure, TextShaping shape = {})
        : measure_(std::move(measure)), shape_(std::move(shape))
    {
    }

    // At most `maxRows` rows of `line`, in order; an empty line gives one empty row.
    std::vector<std::string> cut(std::string_view line, float W, std::size_t maxRows = SIZE_MAX);

private:
    struct Line;
    bool wider(Line &line, std::size_t from, std::size_t to);
    float measured(Line &line, std::size_t from, std::size_t to);
    std::optional<float> shapedWidth(Line &line, std::size_t from, std::size_t to);
    double scale() const;
    std::size_t estimatedPass(const Line &line, std::size_t to, std::size_t at, double width) const;
    std::size_t pieceEnd(Line &line, std::size_t from, std::size_t to);

    TextMeasure measure_;
    TextShaping shape_;
    std::unordered_map<std::uint32_t, float> charWidths_; // by the character's UTF-8 bytes
    float W_ = 0;
    // Real over estimated width of what was measured so far: the sum of single characters misses
    // the font's kerning, so the scaled estimate finds the cut with fewer real measurements.
    double realSum_ = 0;
    double estimateSum_ = 0;
};

} // namespace qph
