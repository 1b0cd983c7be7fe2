#pragma once

#include <cstddef>
#include <optional>

namespace qph {

// A text shaped once as a whole by the surface, which can then tell the width of many of its
// pieces without measuring each again: a row cut from the text needs no measurement of its own.
class ShapedText {
public:
    virtual ~ShapedText() = default;
    // The width in twips of bytes [from, to) of the text, exactly as the surface measures that
    // piece alone; nothing where this shaping cannot tell (the piece is then measured).
    virtual std::optional<float> width(std::size_t from, std::size_t to) const = 0;
};

} // namespace qph
