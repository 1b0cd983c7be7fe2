#pragma once

#include "automation/types.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qph {

// The date parts of a log line: year, month, day, hour, minute, second. They start at 0 for
// every evaluation and keep their values from line to line, so a part that cannot be read
// shows the value it had before.
using LogDateParts = std::array<Int16, 6>;

// The language lookup of an identifier (with its "@"); throws when it has no text.
using LogLookup = std::function<std::string(const std::string &identifier)>;

// Positions within a line are 16-bit, so longer lines are shortened to this many characters.
inline constexpr std::size_t kLogLineMaxCharacters = 32767;

// One line of the error log as it is shown: every "@identifier!" replaced by its text in the
// current language (a failed lookup leaves the identifier), then the date before the first ";"
// rewritten in the layout that `FormatDatum` selects. Never throws for a failing lookup or a
// date part out of range.
std::string PrepareLogLine(std::string_view line, Int16 FormatDatum, LogDateParts &dateParts,
                                const LogLookup &lookup);

// The number at the start of `text`, read the way the runtime's Val does: blanks, tabs and line
// feeds anywhere are skipped, the number ends at the first character that cannot continue it,
// and no number gives 0. Throws 6 "Overflow" for a number beyond the range of a double.
double readNumber(std::string_view text);

} // namespace qph
