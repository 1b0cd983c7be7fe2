#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qph {

// A text shaped once as a whole, together with the places where it can be cut without shaping
// either side again: the width of any piece between two such places is then the width the
// surface measures for that piece alone, and a row cut at them needs no measurement of its own.
struct ShapedText {
    // For each byte of the text and for its end: the pen position there in 1/unitsPerPixel of a
    // pixel, or -1 where no cut may fall (inside a character, or where the font joins across).
    std::vector<std::int32_t> penAt;
    double unitsPerPixel = 64;
    double twipsPerPixel = 15;

    bool canCut(std::size_t at) const { return at < penAt.size() && penAt[at] >= 0; }

    // The width in twips of bytes [from, to), when both are places to cut.
    std::optional<float> width(std::size_t from, std::size_t to) const
    {
        if (from > to || !canCut(from) || !canCut(to))
            return std::nullopt;
        return static_cast<float>(static_cast<double>(penAt[to] - penAt[from]) / unitsPerPixel * twipsPerPixel);
    }
};

} // namespace qph
