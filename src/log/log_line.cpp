#include "log/log_line.h"

#include "automation/runtime_error.h"
#include "automation/text.h"
#include "automation/variant.h"

#include <charconv>
#include <system_error>
#include <cmath>
#include <cstdint>
#include <optional>

namespace qph {

namespace {

void replaceAll(std::string &text, std::string_view what, std::string_view with)
{
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(what, pos)) != std::string::npos; pos = hit + what.size()) {
        out.append(text, pos, hit - pos);
        out.append(with);
    }
    if (pos == 0)
        return;
    out.append(text, pos);
    text = std::move(out);
}

// A text that is looked up again would expand forever; its "@" is kept apart until the end.
constexpr std::string_view kProtectedAt = "%%%";

std::string replaceReferences(std::string_view line, const LogLookup &lookup)
{
    std::string out;
    std::size_t pos = 0;
    for (std::size_t at; (at = line.find('@', pos)) != std::string_view::npos;) {
        out.append(line.substr(pos, at - pos));
        const std::size_t bang = line.find('!', at);
        const std::size_t length = bang == std::string_view::npos ? std::string_view::npos : bang - at;
        const std::string identifier(line.substr(at, length));
        std::string text;
        try {
            text = lookup(identifier);
        } catch (...) {
            // The identifier stands for its missing text.
            text = identifier;
        }
        replaceAll(text, "@", kProtectedAt);
        out += text;
        pos = bang == std::string_view::npos ? line.size() : bang + 1;
    }
    out.append(line.substr(pos));
    replaceAll(out, kProtectedAt, "@");
    return out;
}

// "0000" and "00": zeros on the left up to `digits`, all digits of a larger number.
std::string zeroPadded(Int16 value, std::size_t digits)
{
    std::string number = std::to_string(value < 0 ? -Int32(value) : Int32(value));
    if (number.size() < digits)
        number.insert(0, digits - number.size(), '0');
    return value < 0 ? "-" + number : number;
}

std::string formatDate(const LogDateParts &t, Int16 FormatDatum)
{
    const std::string year = zeroPadded(t[0], 4), month = zeroPadded(t[1], 2), day = zeroPadded(t[2], 2);
    const std::string timeOfDay = " - " + zeroPadded(t[3], 2) + ":" + zeroPadded(t[4], 2) + ":" + zeroPadded(t[5], 2);
    if (FormatDatum == 1)
        return day + "." + month + "." + year + timeOfDay;
    if (FormatDatum == 2)
        return year + "/" + month + "/" + day + timeOfDay;
    return month + "-" + day + "-" + year + timeOfDay;
}

void readDateParts(std::string_view field, LogDateParts &dateParts)
{
    static constexpr char kFieldEnds[6] = {'-', '-', ' ', ':', ':', ';'};
    for (std::size_t i = 0; i < dateParts.size(); ++i) {
        const std::size_t hit = field.find(kFieldEnds[i]);
        // t characters up to and including the terminator; without one, t = 0 and the part is 0.
        const std::size_t t = hit == std::string_view::npos ? 0 : hit + 1;
        try {
            dateParts[i] = toInteger(Variant(readNumber(field.substr(0, t))));
        } catch (...) {
            // A part that does not fit keeps its previous value.
        }
        field.remove_prefix(t);
    }
}

// "&H1F" and "&O17" the way Val reads them, unlike the conversion rules in variant.cpp: the
// number ends at the first character that is no digit (none gives 0), and its value, not its
// count of digits, decides the width, so "&H0FFFF" is -1 like "&HFFFF".
double radixNumber(std::string_view digits, int base)
{
    const std::optional<RadixDigits> read = readRadixDigits(digits, base);
    if (!read)
        raise(err::Overflow);
    // Like a literal: what fits 16 bits is an Integer, else a Long, both read as two's complement.
    if (read->value <= 0xFFFF)
        return double(static_cast<std::int16_t>(static_cast<std::uint16_t>(read->value)));
    return double(static_cast<std::int32_t>(read->value));
}

} // namespace

double readNumber(std::string_view text)
{
    std::string s;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n')
            s += c;
    if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h'))
        return radixNumber(std::string_view(s).substr(2), 16);
    if (s.size() >= 2 && s[0] == '&' && (s[1] == 'O' || s[1] == 'o'))
        return radixNumber(std::string_view(s).substr(2), 8);

    auto digitsAt = [&](std::size_t i) {
        std::size_t j = i;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9')
            ++j;
        return j - i;
    };
    std::string number;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        number += s[i++];
    std::size_t mantissa = digitsAt(i);
    number.append(s, i, mantissa);
    i += mantissa;
    if (i < s.size() && s[i] == '.') {
        const std::size_t fraction = digitsAt(i + 1);
        number += '.';
        number.append(s, i + 1, fraction);
        mantissa += fraction;
        i += 1 + fraction;
    }
    if (mantissa == 0)
        return 0;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            exponent += s[j++];
        const std::size_t digits = digitsAt(j);
        if (digits > 0)
            number += exponent + s.substr(j, digits);
    }
    const std::size_t skip = number[0] == '+' ? 1 : 0;
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data() + skip, number.data() + number.size(), value);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        // Too small for a double reads as 0, too large overflows.
        if (number.find("e-") != std::string::npos)
            return 0;
        raise(err::Overflow);
    }
    return value;
}

std::string PrepareLogLine(std::string_view line, Int16 FormatDatum, LogDateParts &dateParts,
                                const LogLookup &lookup)
{
    std::string prepared = replaceReferences(firstCharacters(line, kLogLineMaxCharacters), lookup);

    const std::size_t semi = prepared.find(';');
    if (semi == std::string::npos)
        return prepared;
    const std::string_view field = std::string_view(prepared).substr(0, semi + 1);
    // A field that is no date keeps its text rather than showing another line's date.
    if (field.find('-') == std::string_view::npos || field.find(':') == std::string_view::npos)
        return prepared;
    readDateParts(field, dateParts);
    return formatDate(dateParts, FormatDatum) + prepared.substr(semi);
}

} // namespace qph
