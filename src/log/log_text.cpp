/*
 * Steps through UTF-8 text and cuts it without copying: returned views point into the caller's
 * buffer, which must outlive them. Cutting counts with the lenient length lookup, which never
 * reports 0. The strict decoder answers malformed input with 0 and leaves its output untouched.
 */
#include "log/log_text.h"

namespace qph {

std::size_t utf8CharLength(std::string_view text, std::size_t pos)
{
    // Needs pos < text.size(), since the lead byte is read unchecked.
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (pos + length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80)
            return 1;
    return length;
}

std::size_t utf8Sequence(std::string_view text, std::size_t i, char32_t &codePoint)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(i);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (lead < 0x80)
        return codePoint = lead, 1;
    if ((lead & 0xE0) == 0xC0)
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    else
        return 0;
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Catches what the bit masks let through: C0 80 decodes to 0, below the two-byte minimum of
    // 0x80.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    codePoint = cp;
    return length;
}

std::string_view firstCharacters(std::string_view text, std::size_t count)
{
    std::size_t pos = 0;
    // Each step is at least 1 and ends within the text, so the loop terminates and substr cannot
    // throw.
    for (std::size_t n = 0; n < count && pos < text.size(); ++n)
        pos += utf8CharLength(text, pos);
    return text.substr(0, pos);
}

std::string_view trimSpaces(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    // Without this exit, a text of blanks alone would hand npos to substr, which throws.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace qph
