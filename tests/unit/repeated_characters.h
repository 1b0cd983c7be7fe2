#pragma once

#include <cstddef>
#include <string>

// `count` times `character` (UTF-8): by default one of two bytes, so that a limit counted in bytes
// instead of characters refuses the case that is just at its limit.
inline std::string characters(std::size_t count, const char *character = "\xC3\xA9")
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += character;
    return text;
}
