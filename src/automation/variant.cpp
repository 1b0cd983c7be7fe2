/*
 * Converts Variants between the automation types and adds or subtracts them. Numeric conversions
 * go through numericValue, which turns any type it accepts into a double, and text reaches that
 * double through parseNumber; the target type's range is checked afterwards. Arithmetic instead
 * ranks both operands, computes in the wider kind and widens the result when it does not fit.
 * Writing numbers as text takes the shortest digits that read back the same and lays them out
 * without an exponent. Failures are raised as run-time errors, so no conversion returns a marker
 * value.
 */
#include "automation/variant.h"

#include "automation/runtime_error.h"
#include "automation/text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace qph {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "&H1F" and "&O17", the conversion rules' reading: the whole rest must be digits, and the
// number of digits decides the width, so up to 4 hex (6 octal) digits are a 16-bit value and
// "&HFFFF" is -1 while "&H0FFFF" is 65535; up to 8 hex (11 octal) digits a 32-bit one.
double parsePrefixed(std::string_view digits, int base)
{
    const std::optional<RadixDigits> read = readRadixDigits(digits, base);
    // No value means the digits passed 32 bits. That is noticed while reading, so "&H1FFFFFFFFZ"
    // is an overflow and not a type mismatch.
    if (!read)
        raise(err::Overflow);
    if (read->count == 0 || read->count != digits.size())
        raise(err::TypeMismatch);
    const std::uint32_t value = read->value;
    // Four hex digits cannot pass 0xFFFF, but six octal digits can, hence the extra test:
    // "&O177777" is 65535 and becomes -1, while "&O200000" is 65536 and stays a 32-bit value.
    bool sixteen = base == 16 ? digits.size() <= 4 : digits.size() <= 6 && value <= 0xFFFF;
    if (sixteen)
        return static_cast<double>(static_cast<Int16>(static_cast<std::uint16_t>(value)));
    return static_cast<double>(static_cast<Int32>(value));
}

// Decimal text: [sign] digits [. digits] [e [sign] digits], at least one mantissa digit.
double parseDecimal(std::string_view s)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    // The sign is kept apart from the number because std::from_chars accepts no leading '+'.
    std::size_t mantissaStart = i;
    std::size_t intDigits = 0, fracDigits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++intDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++fracDigits;
    }
    // Refuses empty text, a lone sign and a lone point, while "5." and ".5" pass.
    if (intDigits + fracDigits == 0)
        raise(err::TypeMismatch);
    std::size_t mantissaEnd = i;
    long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            expNegative = s[i++] == '-';
        if (i == s.size())
            raise(err::TypeMismatch);
        while (i < s.size() && isDigit(s[i])) {
            // Stops the exponent growing once it has six digits, so a long run of digits cannot
            // overflow it. The remaining digits are still consumed, so the check for trailing
            // characters holds.
            if (exponent < 100000)
                exponent = exponent * 10 + (s[i] - '0');
            ++i;
        }
        if (expNegative)
            exponent = -exponent;
    }
    // Whatever the grammar left over, such as the "x" of "12x" or an inner blank, makes the whole
    // text no number.
    if (i != s.size())
        raise(err::TypeMismatch);

    std::string_view number = s.substr(mantissaStart);
    double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Out of range either way: too large is an overflow, too small reads as zero.
        std::string_view mantissa = s.substr(mantissaStart, mantissaEnd - mantissaStart);
        // std::from_chars gives the same error for too large and too small, so the decimal order
        // of the first non-zero digit tells them apart. "1e400" has dot 1 and k 0, giving order
        // 401 and an overflow; "1e-400" gives -399 and reads as zero.
        long order = exponent;
        std::size_t k = 0;
        while (k < mantissa.size() && (mantissa[k] == '0' || mantissa[k] == '.'))
            ++k;
        std::size_t dot = mantissa.find('.');
        if (dot == std::string_view::npos)
            dot = mantissa.size();
        order += long(dot) - long(k);
        if (order > 0)
            raise(err::Overflow);
        value = 0;
    } else if (ec != std::errc() || end != number.data() + number.size()) {
        raise(err::TypeMismatch);
    }
    return negative ? -value : value;
}

// Digits and decimal exponent of the shortest text, laid out without an exponent.
std::string plainFromScientific(std::string_view sci)
{
    std::string out;
    if (!sci.empty() && sci.front() == '-') {
        out = "-";
        sci.remove_prefix(1);
    }
    std::size_t ePos = sci.find('e');
    std::string_view mantissa = sci.substr(0, ePos);
    int exponent = 0;
    if (ePos != std::string_view::npos) {
        std::string_view e = sci.substr(ePos + 1);
        // std::from_chars would stop at the '+' and leave the exponent at 0.
        if (!e.empty() && e.front() == '+')
            e.remove_prefix(1);
        std::from_chars(e.data(), e.data() + e.size(), exponent);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;
    // Keeps at least one digit, so the text never ends up without any.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // Scientific text has one digit before its point, hence the + 1. "1.25e-03" gives point -2 and
    // "0.00125"; "1.25e+01" gives 2 and "12.5"; "1.5e+03" gives 4 with two digits, so two zeros
    // are added for "1500".
    long point = long(exponent) + 1; // digits before the decimal point
    long n = long(digits.size());
    if (point <= 0)
        out += "0." + std::string(std::size_t(-point), '0') + digits;
    else if (point >= n)
        out += digits + std::string(std::size_t(point - n), '0');
    else
        out += digits.substr(0, std::size_t(point)) + "." + digits.substr(std::size_t(point));
    return out;
}

template <class F>
std::string shortestText(F v)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0)
        return "0"; // also for -0
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    (void)ec; // 64 characters always hold a scientific float or double
    return plainFromScientific(std::string_view(buf, std::size_t(end - buf)));
}

template <class I>
I roundToIntegral(double d)
{
    // Rounding comes before the range check, so the limits apply to the rounded value. For Int16,
    // 32767.4 becomes 32767 and fits, 32767.5 becomes 32768 and overflows, and -32768.5 rounds to
    // the even -32768 and fits.
    double r = roundHalfEven(d);
    // NaN needs its own test, since it compares false with both limits and would reach the cast.
    if (std::isnan(r) || r < double(std::numeric_limits<I>::min()) || r > double(std::numeric_limits<I>::max()))
        raise(err::Overflow);
    return static_cast<I>(r);
}

// The numeric value behind a Variant for the numeric conversions, with the common errors.
double numericValue(const Variant &v)
{
    switch (v.type()) {
    case VarType::Empty: return 0;
    // raise does not return, so this case cannot fall into the next.
    case VarType::Null: raise(err::InvalidUseOfNull);
    case VarType::Integer: return v.integer();
    case VarType::Long: return v.longValue();
    case VarType::Single: return v.single();
    case VarType::Double: return v.doubleValue();
    // A Boolean counts as its stored 16-bit value, so True is -1 here and not 1.
    case VarType::Boolean: return v.booleanValue();
    case VarType::Date: return v.dateValue();
    case VarType::String: return parseNumber(v.string());
    case VarType::Object: break;
    }
    raise(err::TypeMismatch);
}

// Operand kinds of the arithmetic, narrowest first.
enum class Rank { Integer, Long, Single, Double, Date };

struct Operand {
    Rank rank;
    double value;
};

Operand operand(const Variant &v)
{
    switch (v.type()) {
    case VarType::Empty: return {Rank::Integer, 0};
    case VarType::Integer: return {Rank::Integer, double(v.integer())};
    case VarType::Boolean: return {Rank::Integer, double(v.booleanValue())};
    case VarType::Long: return {Rank::Long, double(v.longValue())};
    case VarType::Single: return {Rank::Single, double(v.single())};
    case VarType::Double: return {Rank::Double, v.doubleValue()};
    case VarType::Date: return {Rank::Date, v.dateValue()};
    // Text always counts as Double, so adding "2" and "3" gives the number 5 and does not join
    // them.
    case VarType::String: return {Rank::Double, parseNumber(v.string())};
    case VarType::Null:
    case VarType::Object: break;
    }
    raise(err::TypeMismatch);
}

Variant arithmetic(const Variant &a, const Variant &b, int sign)
{
    // Tested before either operand is converted, so Null with an object or with text that is no
    // number is still Null and raises nothing.
    if (a.isNull() || b.isNull())
        return Variant::null();
    Operand x = operand(a);
    Operand y = operand(b);
    Rank rank = x.rank > y.rank ? x.rank : y.rank;
    switch (rank) {
    case Rank::Integer:
    case Rank::Long: {
        // Both operands are whole numbers within 32 bits, so the exact result fits 64 bits.
        std::int64_t r = std::int64_t(x.value) + sign * std::int64_t(y.value);
        // Whole results widen and do not fail: Integer 32767 + 1 becomes the Long 32768, and Long
        // 2147483647 + 1 becomes a Double. Two Integers can therefore yield a Long, but a Long
        // operand never yields an Integer, even for a small result.
        if (rank == Rank::Integer && r >= -32768 && r <= 32767)
            return Variant(static_cast<Int16>(r));
        if (r >= std::numeric_limits<Int32>::min() && r <= std::numeric_limits<Int32>::max())
            return Variant(static_cast<Int32>(r));
        return Variant(static_cast<double>(r));
    }
    case Rank::Single: {
        float r = sign > 0 ? float(x.value) + float(y.value) : float(x.value) - float(y.value);
        if (std::isfinite(r))
            return Variant(r);
        break; // a Single result beyond its range widens to Double like the integer kinds
    }
    case Rank::Double:
    case Rank::Date: break;
    }
    double r = sign > 0 ? x.value + y.value : x.value - y.value;
    // Only an infinity that the operation itself produced is an overflow; one already in an
    // operand passes through.
    if (std::isinf(r) && std::isfinite(x.value) && std::isfinite(y.value))
        raise(err::Overflow);
    // A Date minus a Date is a span of days, a plain Double.
    if (rank == Rank::Date && !(sign < 0 && x.rank == Rank::Date && y.rank == Rank::Date))
        return Variant::date(r);
    return Variant(r);
}

} // namespace

VarType Variant::type() const
{
    // The numbers are the positions of the alternatives in value_, so reordering those means
    // changing this switch too.
    switch (value_.index()) {
    case 0: return VarType::Empty;
    case 1: return VarType::Null;
    case 2: return VarType::Integer;
    case 3: return VarType::Long;
    case 4: return VarType::Single;
    case 5: return VarType::Double;
    case 6: return VarType::Boolean;
    case 7: return VarType::String;
    case 8: return VarType::Date;
    default: return VarType::Object;
    }
}

bool Variant::isNumeric() const
{
    switch (type()) {
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Boolean:
    case VarType::Date: return true;
    // Goes by the type held and not by the content: text such as "12" is not numeric, nor is
    // Empty, although both convert to a number.
    default: return false;
    }
}

double parseNumber(const std::string &text)
{
    std::string_view s = trimmed(text);
    if (s.size() >= 2 && s[0] == '&') {
        if (s[1] == 'H' || s[1] == 'h')
            return parsePrefixed(s.substr(2), 16);
        if (s[1] == 'O' || s[1] == 'o')
            return parsePrefixed(s.substr(2), 8);
    }
    // Also takes '&' followed by any other letter, and a sign before a prefix as in "-&H10"; both
    // fail there with a type mismatch.
    return parseDecimal(s);
}

double roundHalfEven(double v)
{
    if (!std::isfinite(v))
        return v;
    double lower = std::floor(v);
    double diff = v - lower; // exact: v and floor(v) share their exponent range
    if (diff < 0.5)
        return lower;
    if (diff > 0.5)
        return lower + 1;
    // An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 has lower -3,
    // which is odd, so it gives -2.
    return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

Int16 toInteger(const Variant &v) { return roundToIntegral<Int16>(numericValue(v)); }

Int32 toLong(const Variant &v) { return roundToIntegral<Int32>(numericValue(v)); }

float toSingle(const Variant &v)
{
    // Returned as it is, without the trip through double and the range check.
    if (v.type() == VarType::Single)
        return v.single();
    double d = numericValue(v);
    // Checked before the cast: narrowing a value beyond the float range is undefined.
    if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max()))
        raise(err::Overflow);
    return static_cast<float>(d);
}

double toDouble(const Variant &v) { return numericValue(v); }

double toDate(const Variant &v) { return numericValue(v); }

Bool16 toBoolean(const Variant &v)
{
    // The two words are tried before the number, in any letter case. Other text must parse as a
    // number, so "0" is False and "yes" raises a type mismatch.
    if (v.type() == VarType::String) {
        std::string_view s = trimmed(v.string());
        if (equalsIgnoringCase(s, "true"))
            return True;
        if (equalsIgnoringCase(s, "false"))
            return False;
    }
    // The result is only ever -1 or 0, even for a Boolean that holds another non-zero value.
    return numericValue(v) != 0 ? True : False;
}

std::string toString(const Variant &v)
{
    switch (v.type()) {
    case VarType::Empty: return {};
    case VarType::Null: raise(err::InvalidUseOfNull);
    case VarType::Integer: return std::to_string(v.integer());
    case VarType::Long: return std::to_string(v.longValue());
    case VarType::Single: return shortestDecimal(v.single());
    case VarType::Double: return shortestDecimal(v.doubleValue());
    case VarType::Boolean: return v.booleanValue() != 0 ? "True" : "False";
    // A date is written as its plain number, not in a calendar form.
    case VarType::Date: return shortestDecimal(v.dateValue());
    case VarType::String: return v.string();
    case VarType::Object: break;
    }
    raise(err::TypeMismatch);
}

ObjectRef toObject(const Variant &v)
{
    // Nothing is an object reference too; only a non-object is refused.
    if (v.type() != VarType::Object)
        raise(err::ObjectRequired);
    return v.object();
}

Variant add(const Variant &a, const Variant &b) { return arithmetic(a, b, +1); }

Variant subtract(const Variant &a, const Variant &b) { return arithmetic(a, b, -1); }

std::string shortestDecimal(double v) { return shortestText(v); }

std::string shortestDecimal(float v) { return shortestText(v); }

} // namespace qph
