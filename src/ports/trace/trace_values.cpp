// Values as the transcript writes them and as a scenario spells them.
#include "ports/trace/trace_values.h"

#include "automation/automation_object.h"
#include "automation/text.h"
#include "platform/outside_objects.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qph::trace {

namespace {

// Resolves the escape at body[i] (a backslash); returns the characters it consumed, or 0.
std::size_t resolveEscape(std::string_view body, std::size_t i, HexEscape hex, std::string &out)
{
    // A backslash at the very end has nothing to escape. Returning 0 leaves the decision to the
    // caller: unescape rejects the whole text, unescapeFileLine keeps the backslash.
    if (i + 1 >= body.size())
        return 0;
    switch (body[i + 1]) {
    case '"': out += '"'; return 2;
    case '\\': out += '\\'; return 2;
    case 'r': out += '\r'; return 2;
    case 'n': out += '\n'; return 2;
    case 't': out += '\t'; return 2;
    case 'x': {
        // The form takes four characters, so i + 3 must still be a valid index; "\x4" at the end
        // is refused.
        if (i + 3 >= body.size())
            return 0;
        const int high = hexDigitValue(body[i + 2]);
        const int low = hexDigitValue(body[i + 3]);
        // Nothing has been appended yet, so a refused escape leaves the output as it was.
        if (high < 0 || low < 0)
            return 0;
        // For "\xE4" this is 14 * 16 + 4 = 228. Read as a byte it adds the single byte E4, read as
        // a code point it adds the two UTF-8 bytes C3 A4.
        const unsigned value = static_cast<unsigned>(high * 16 + low);
        if (hex == HexEscape::Byte)
            out += static_cast<char>(value);
        else
            appendUtf8(out, value);
        return 4;
    }
    default: return 0;
    }
}

} // namespace

std::string quote(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto [length, cp, damaged] = utf8CharAt(text, i);
        if (damaged) {
            // Not UTF-8: the byte is shown rather than passed on broken.
            appendHexEscape(out, static_cast<unsigned char>(text[i]));
            // Only this one byte is skipped, so intact characters right after it are still
            // decoded.
            ++i;
            continue;
        }
        // The short escapes are tried before the control range, otherwise a line feed would come
        // out in hex form.
        if (const std::string_view escape = backslashEscape(cp); !escape.empty())
            out += escape;
        else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
            appendHexEscape(out, static_cast<unsigned>(cp));
        else
            out.append(text.substr(i, length));
        i += length;
    }
    out += '"';
    return out;
}

std::string formatValue(const Variant &value)
{
    switch (value.type()) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Integer: return std::to_string(value.integer());
    case VarType::Long: return std::to_string(value.longValue());
    case VarType::Single: return shortestDecimal(static_cast<double>(value.single()));
    case VarType::Double: return shortestDecimal(value.doubleValue());
    case VarType::Date: return shortestDecimal(value.dateValue());
    // A nonzero number counts as True, not just the usual -1.
    case VarType::Boolean: return value.booleanValue() != 0 ? "True" : "False";
    case VarType::String: return quote(value.string());
    case VarType::Object: {
        // An object variant may hold a null reference, which must be caught before className is
        // called on it.
        const ObjectRef &object = value.object();
        if (!object)
            return "none";
        if (const auto *picture = dynamic_cast<const Picture *>(object.get()))
            return "<picture " + quote(picture->path()) + ">";
        return "<object " + object->className() + ">";
    }
    }
    return "?";
}

std::optional<std::string> unescape(std::string_view body, HexEscape hex)
{
    std::string out;
    for (std::size_t i = 0; i < body.size();) {
        if (body[i] != '\\') {
            out += body[i++];
            continue;
        }
        const std::size_t used = resolveEscape(body, i, hex, out);
        // One malformed escape discards everything resolved so far; a partial string is not
        // returned.
        if (used == 0)
            return std::nullopt;
        i += used;
    }
    return out;
}

std::string unescapeFileLine(std::string_view line)
{
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        // Zero covers both an ordinary character and a backslash that starts no escape, and either
        // is copied as it stands. In "C:\data" the "\d" therefore survives.
        const std::size_t used = line[i] == '\\' ? resolveEscape(line, i, HexEscape::Byte, out) : 0;
        if (used == 0)
            out += line[i++];
        else
            i += used;
    }
    return out;
}

std::optional<std::int64_t> parseInteger(std::string_view word)
{
    std::int64_t value = 0;
    const char *first = word.data();
    const char *last = word.data() + word.size();
    // The empty test must come first, since word[0] is read right after it.
    if (word.empty() || word[0] == '+')
        return std::nullopt;
    // Parsing in 64 bits lets the range test see 2147483648 and refuse it; still larger numbers
    // are reported through ec. Comparing end with last refuses trailing characters, as in "12a".
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || value < std::numeric_limits<Int32>::min() ||
        value > std::numeric_limits<Int32>::max())
        return std::nullopt;
    return value;
}

std::optional<Variant> parseValue(std::string_view word)
{
    // The length test matters for a lone quote, which is both first and last character and would
    // otherwise pass as an empty string. Quoted text is handled first, so "True" in quotes stays a
    // string.
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"') {
        std::optional<std::string> text = unescape(word.substr(1, word.size() - 2), HexEscape::CodePoint);
        if (!text)
            return std::nullopt;
        return Variant(std::move(*text));
    }
    // The keywords match in exactly this spelling. "true" falls through to the integer parser and
    // is refused there.
    if (word == "True")
        return Variant::boolean(True);
    if (word == "False")
        return Variant::boolean(False);
    if (word == "Empty")
        return Variant();
    if (word == "Null")
        return Variant::null();
    if (word == "none")
        return Variant::nothing();
    // The point alone selects a double: 7800 becomes an integer, 7800.0 a double.
    if (word.find('.') != std::string_view::npos) {
        // Plain decimal notation only: digits, one point, an optional leading minus.
        std::size_t digits = 0;
        std::size_t points = 0;
        // The scan is stricter than from_chars, which would also take an exponent: "1.5e3" stops
        // at the "e".
        for (std::size_t i = 0; i < word.size(); ++i) {
            const char c = word[i];
            if (c >= '0' && c <= '9')
                ++digits;
            else if (c == '.')
                ++points;
            else if (!(c == '-' && i == 0))
                return std::nullopt;
        }
        // Refuses "." and "-.", which have no digit, and "1.2.3", which has two points.
        if (digits == 0 || points != 1)
            return std::nullopt;
        double value = 0;
        const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
            return std::nullopt;
        return Variant(value);
    }
    const std::optional<std::int64_t> integer = parseInteger(word);
    if (!integer)
        return std::nullopt;
    // 32767 stays 16-bit and 32768 becomes 32-bit. parseInteger has already bounded the number, so
    // neither cast can lose digits.
    if (*integer >= std::numeric_limits<Int16>::min() && *integer <= std::numeric_limits<Int16>::max())
        return Variant(static_cast<Int16>(*integer));
    return Variant(static_cast<Int32>(*integer));
}

} // namespace qph::trace
