#pragma once

#include "automation/variant.h"

#include <optional>
#include <string>
#include <string_view>

namespace qph::trail_service {

// A value as a field: its type's letter, a colon and its text, so that the service writes the
// line with the very value the panel sent ("I:8" an Integer, "L:8" a Long, "S:" and "D:" a
// Single and a Double in hexadecimal floating point, "B:-1" a Boolean, "A:" a Date, "T:text" a
// String, "E:" Empty, "N:" Null). nullopt for an object, which no store takes.
std::optional<std::string> encodeValue(const Variant &value);
// The value of a field; nullopt when it is none of those.
std::optional<Variant> decodeValue(std::string_view field);

} // namespace qph::trail_service
