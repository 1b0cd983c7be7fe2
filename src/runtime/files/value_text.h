#pragma once

#include "automation/automation_object.h"

#include <string>
#include <string_view>

namespace qph::runtime {

// A string in double quotes with quotes, backslashes and control characters escaped, so that
// whatever it holds stays on one line of a log.
std::string quotedText(std::string_view text);

// A value as the logs write it: numbers in decimal, True/False, strings quoted, Empty, Null.
std::string valueText(const Variant &value);

// The current local time as "2026-12-22 08:15:07.123".
std::string timestampNow();
// The current local time with its offset from UTC, ISO 8601: "2027-01-04T14:05:09.123+01:00".
std::string isoTimestampNow();

} // namespace qph::runtime
