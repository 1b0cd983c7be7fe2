#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qph {

// Byte length of the UTF-8 character that starts at `pos`. A byte that starts no valid
// sequence counts as a character of its own, so a damaged text still cuts and never loops.
std::size_t utf8CharLength(std::string_view text, std::size_t pos);

// The length of the well-formed UTF-8 sequence at text[i] and its code point; 0 for a malformed,
// overlong, surrogate or out-of-range sequence.
std::size_t utf8Sequence(std::string_view text, std::size_t i, char32_t &codePoint);

// The first `count` characters of `text` (all of it when it is shorter).
std::string_view firstCharacters(std::string_view text, std::size_t count);

// `text` without blanks (character 32) at either end; other white space stays.
std::string_view trimSpaces(std::string_view text);

} // namespace qph
