/*
 * Searches the known keys in their given order for the first one a single typing slip away from
 * the given key. The view returned shares that candidate's characters and lives only as long as
 * they do.
 */
#include "runtime/project_file/key_suggestion.h"

#include <algorithm>

namespace qph::runtime {

namespace {

bool oneEditAway(std::string_view a, std::string_view b)
{
    // With the shorter one in `a`, an added and an omitted character become the same case.
    if (a.size() > b.size())
        std::swap(a, b);
    if (b.size() - a.size() > 1 || a == b)
        return false;
    const auto [differsA, differsB] = std::mismatch(a.begin(), a.end(), b.begin());
    const std::size_t at = static_cast<std::size_t>(differsA - a.begin());
    if (a.size() < b.size()) // one left out of `a`
        return a.substr(at) == b.substr(at + 1);
    // "widht" and "width" first differ at 3, where the crossed pair matches.
    if (a.substr(at + 1) == b.substr(at + 1)) // one changed
        return true;
    // Two neighbours swapped.
    return at + 1 < a.size() && a[at] == b[at + 1] && a[at + 1] == b[at] && a.substr(at + 2) == b.substr(at + 2);
}

} // namespace

std::optional<std::string_view> keyOneEditAway(std::string_view given, const std::vector<std::string_view> &known)
{
    const auto near = std::find_if(known.begin(), known.end(), [&](std::string_view key) { return oneEditAway(given, key); });
    return near == known.end() ? std::nullopt : std::optional(*near);
}

} // namespace qph::runtime
