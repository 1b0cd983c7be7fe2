#pragma once

#include "automation/runtime_error.h"
#include "automation/types.h"

namespace qph {

// 16-bit arithmetic on Integer fields is checked: a result outside the range is 6 "Overflow".
inline Int16 checked16(Int32 wide)
{
    if (wide < -32768 || wide > 32767)
        raise(err::Overflow);
    return static_cast<Int16>(wide);
}
inline Int16 add16(Int16 a, Int16 b) { return checked16(Int32(a) + Int32(b)); }
inline Int16 sub16(Int16 a, Int16 b) { return checked16(Int32(a) - Int32(b)); }
inline Int16 mul16(Int16 a, Int16 b) { return checked16(Int32(a) * Int32(b)); }

} // namespace qph
