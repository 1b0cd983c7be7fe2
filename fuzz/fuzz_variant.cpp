// The conversions of a string Variant: parseNumber, toInteger, toLong, toSingle, toDouble,
// toBoolean, toString and the arithmetic. Each either gives a value or raises one of the
// runtime's own errors; the integer kinds agree with rounding the parsed number, and the
// shortest text of a parsed number reads back to the same number.
#include "automation/runtime_error.h"
#include "automation/variant.h"
#include "fuzz_check.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

using namespace qph;

namespace {

template <class F>
auto attempt(F f) -> std::optional<decltype(f())>
{
    try {
        return f();
    } catch (const AutomationError &e) {
        FUZZ_CHECK(e.number() == err::TypeMismatch || e.number() == err::Overflow);
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const Variant v(text);

    std::optional<double> number = attempt([&] { return parseNumber(text); });
    if (number && std::isfinite(*number)) {
        FUZZ_CHECK(parseNumber(shortestDecimal(*number)) == *number);
        std::optional<Int16> i = attempt([&] { return toInteger(v); });
        double r = roundHalfEven(*number);
        FUZZ_CHECK(i.has_value() == (r >= -32768 && r <= 32767));
        if (i)
            FUZZ_CHECK(*i == r);
        std::optional<Int32> l = attempt([&] { return toLong(v); });
        FUZZ_CHECK(l.has_value() == (r >= -2147483648.0 && r <= 2147483647.0));
    }
    std::optional<double> d = attempt([&] { return toDouble(v); });
    FUZZ_CHECK(d.has_value() == number.has_value());
    attempt([&] { return toSingle(v); });
    attempt([&] { return toDate(v); });
    std::optional<Bool16> b = attempt([&] { return toBoolean(v); });
    if (b)
        FUZZ_CHECK(*b == True || *b == False);
    FUZZ_CHECK(toString(v) == text);
    attempt([&] { return toString(add(v, Variant(Int16(1)))); });
    attempt([&] { return toString(subtract(v, v)); });
    return 0;
}
