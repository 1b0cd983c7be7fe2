#pragma once

#include "automation/variant.h"

#include <optional>
#include <string>
#include <string_view>

namespace qph::trace {

// A string as the transcript writes it: in double quotes, with \" \\ \r \n \t escaped, other
// control characters as \xHH and everything else as UTF-8.
std::string quote(std::string_view text);

// A value as the transcript writes it (Empty, Null, True, 7800, "text", <picture "PATH">, none).
std::string formatValue(const Variant &value);

// How a \xHH escape is read: a code point of the text (values) or one byte of the 8-bit code
// page (file contents, which are bytes).
enum class HexEscape { CodePoint, Byte };

// The contents of a quoted string (without its quotes) with its escapes resolved; nothing when
// an escape is malformed.
std::optional<std::string> unescape(std::string_view body, HexEscape hex);

// One line of a file written into a scenario: the escapes are resolved and \xHH is a byte. A
// backslash that starts no escape stays as it is, so Windows paths can be written plainly.
std::string unescapeFileLine(std::string_view line);

// A value written in a scenario: "text", True, False, Empty, Null, none, a bare integer (16-bit
// when it fits, else 32-bit), a number with a "." (a double). Nothing when it is no value.
std::optional<Variant> parseValue(std::string_view word);

// A bare integer within the 32-bit range.
std::optional<std::int64_t> parseInteger(std::string_view word);

} // namespace qph::trace
