#pragma once

// The cutting rule of the log viewer step by step, as the tests and the benchmarks compare the
// control's cutting with it.
#include "automation/text.h"
#include "log/log_cutting.h"

#include <string>
#include <vector>

namespace qph::test {

// The step-by-step rule, literally: while the line is too wide, shorten a copy at its last
// blank, or by its last character inside a word, until it fits; that piece, trimmed, is a row;
// the rest, trimmed, is the new line. With the one addition the design takes: a row narrower
// than one character still takes one, so the rule ends.
inline std::vector<std::string> referenceCut(std::string line, float W, const TextMeasure &m)
{
    std::vector<std::string> rows;
    while (!line.empty() && m(line) > W) {
        std::string piece = line;
        while (!piece.empty() && m(piece) > W) {
            const std::size_t blank = piece.rfind(' ');
            if (blank != std::string::npos) {
                piece.erase(blank);
            } else {
                std::size_t last = 0;
                for (std::size_t pos = 0; pos < piece.size(); pos += utf8CharLength(piece, pos))
                    last = pos;
                piece.erase(last);
            }
        }
        if (piece.empty())
            piece = std::string(firstCharacters(line, 1));
        rows.emplace_back(trimmed(piece, kRowBlanks));
        line = std::string(trimmed(std::string_view(line).substr(piece.size()), kRowBlanks));
    }
    rows.emplace_back(trimmed(line, kRowBlanks));
    return rows;
}

} // namespace qph::test
