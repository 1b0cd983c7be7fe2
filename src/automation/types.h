#pragma once

#include <cstdint>

namespace qph {

// The automation runtime's integer kinds: Integer is 16-bit, Long 32-bit.
using Int16 = std::int16_t;
using Int32 = std::int32_t;

// Booleans are 16-bit values that hold exactly what they were given; True is -1.
using Bool16 = std::int16_t;
inline constexpr Bool16 True = -1;
inline constexpr Bool16 False = 0;

// Colours are 32-bit values in the layout 00BBGGRR.
using Colour = std::int32_t;

} // namespace qph
