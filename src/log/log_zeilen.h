#pragma once

#include "automation/runtime_error.h"
#include "automation/types.h"

#include <array>
#include <string>

namespace qph {

inline constexpr Int16 kMaxLogRows = 100;     // rows kept
inline constexpr Int16 kVisibleLogRows = 5; // rows shown at a time

// An entry of LogZeilen, indexed as the runtime indexes a table: outside 0..99 is
// 9 "Subscript out of range", never a read beyond the table.
template <std::size_t N>
std::string &logRow(std::array<std::string, N> &rows, Int32 index)
{
    if (index < 0 || index >= static_cast<Int32>(N))
        raise(err::SubscriptOutOfRange);
    return rows[static_cast<std::size_t>(index)];
}

} // namespace qph
