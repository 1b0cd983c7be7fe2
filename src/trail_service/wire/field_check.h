#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qph::trail_service {

// What a field may hold. Every field is UTF-8 of at most `maxBytes`; a field written into a line
// unquoted, or kept as a name, holds no control character either.
struct FieldRule {
    const char *name;     // for the problem: "panel name"
    std::size_t maxBytes;
    bool controls = false; // control characters allowed: the line quotes them
    bool empty = true;     // may be ""
};

// Why `text` breaks `rule` ("panel name: not UTF-8"); nullopt when it keeps it.
std::optional<std::string> fieldProblem(std::string_view text, const FieldRule &rule);

// True for well-formed UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
bool isUtf8(std::string_view text);

} // namespace qph::trail_service
