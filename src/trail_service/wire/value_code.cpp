/*
 * Writes a Variant as one short text and rebuilds a Variant of the same type from it. encodeValue
 * picks the letter by the value's type, and decodeValue picks the parser by that letter, so a new
 * type needs a case in both. Numbers go through to_chars, to_string and from_chars, and a text
 * that is not used up to its end is refused.
 */
#include "trail_service/wire/value_code.h"

#include <charconv>
#include <cmath>

namespace qph::trail_service {

namespace {

// Without a precision to_chars writes the shortest text that reads back to the same double, so
// nothing is rounded: 8.0 becomes "1p+3". It adds no terminating zero, hence the length from
// done.ptr.
std::string hexFloat(double value)
{
    char text[64];
    const auto done = std::to_chars(text, text + sizeof text, value, std::chars_format::hex);
    return std::string(text, done.ptr);
}

// The format matters to floating-point types only; integers are read as decimal.
template <typename Number> std::optional<Number> parsed(std::string_view text, std::chars_format format = {})
{
    Number number{};
    std::from_chars_result done{};
    if constexpr (std::is_floating_point_v<Number>)
        done = std::from_chars(text.data(), text.data() + text.size(), number, format);
    else
        done = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || done.ec != std::errc() || done.ptr != text.data() + text.size())
        return std::nullopt;
    return number;
}

} // namespace

std::optional<std::string> encodeValue(const Variant &value)
{
    switch (value.type()) {
    case VarType::Empty: return "E:";
    case VarType::Null: return "N:";
    case VarType::Integer: return "I:" + std::to_string(value.integer());
    case VarType::Long: return "L:" + std::to_string(value.longValue());
    case VarType::Single: return "S:" + hexFloat(value.single());
    case VarType::Double: return "D:" + hexFloat(value.doubleValue());
    case VarType::Boolean: return "B:" + std::to_string(value.booleanValue());
    case VarType::Date: return "A:" + hexFloat(value.dateValue());
    case VarType::String: return "T:" + value.string();
    case VarType::Object: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Variant> decodeValue(std::string_view field)
{
    // Only the first two characters are structure, so a String may hold colons itself: "T:a:b"
    // gives "a:b".
    if (field.size() < 2 || field[1] != ':')
        return std::nullopt;
    const char type = field[0];
    const std::string_view text = field.substr(2);
    switch (type) {
    case 'E': return text.empty() ? std::optional<Variant>(Variant()) : std::nullopt;
    case 'N': return text.empty() ? std::optional<Variant>(Variant::null()) : std::nullopt;
    case 'T': return Variant(std::string(text));
    case 'I':
        // A number outside Int16 is refused, not widened: "I:40000" gives nullopt, "L:40000" a
        // Long.
        if (const auto n = parsed<Int16>(text))
            return Variant(*n);
        return std::nullopt;
    case 'L':
        if (const auto n = parsed<Int32>(text))
            return Variant(*n);
        return std::nullopt;
    case 'B':
        if (const auto n = parsed<Bool16>(text))
            return Variant::boolean(*n);
        return std::nullopt;
    case 'S':
        // hexFloat widened the Single to a double without loss, so reading it as float gives the
        // same Single back.
        if (const auto n = parsed<float>(text, std::chars_format::hex))
            return Variant(*n);
        return std::nullopt;
    case 'D':
        if (const auto n = parsed<double>(text, std::chars_format::hex))
            return Variant(*n);
        return std::nullopt;
    case 'A':
        if (const auto n = parsed<double>(text, std::chars_format::hex))
            return Variant::date(*n);
        return std::nullopt;
    default: return std::nullopt;
    }
}

} // namespace qph::trail_service
