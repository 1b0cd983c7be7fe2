#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace qph::runtime {

// The first of `known` that `given` misses by one edit: one character changed, added or left out,
// or two neighbours swapped ("screen_widht" for "screen_width"); nothing when none does.
std::optional<std::string_view> keyOneEditAway(std::string_view given, const std::vector<std::string_view> &known);

} // namespace qph::runtime
