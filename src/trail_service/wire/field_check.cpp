/*
 * Checks the text of a field against its rule and words the first breach found. fieldProblem()
 * tests the length first, so the scans that follow are bounded by the rule's limit.
 */
#include "trail_service/wire/field_check.h"

namespace qph::trail_service {

bool isUtf8(std::string_view text)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        std::size_t length = 0;
        // `least` is the smallest code point that needs this many bytes. C0 80 decodes to 0, below
        // 0x80, and is refused as overlong; E2 82 AC gives 0x20AC, above 0x800, and passes.
        char32_t point = 0, least = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, point = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, point = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, point = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // `i` is below `size` here, so the subtraction cannot wrap; a sequence cut off by the end
        // of the text is refused before its bytes are read.
        if (size - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (bytes[i + k] & 0x3F);
        }
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::optional<std::string> fieldProblem(std::string_view text, const FieldRule &rule)
{
    const std::string name = rule.name;
    if (text.size() > rule.maxBytes)
        return name + ": longer than " + std::to_string(rule.maxBytes) + " bytes";
    if (text.empty() && !rule.empty)
        return name + ": empty";
    if (!isUtf8(text))
        return name + ": not UTF-8";
    for (const char c : text) {
        // NUL is refused even where controls are allowed, as it ends a field on the wire. The cast
        // matters where char is signed: bytes from 0x80 up would be negative there and count as
        // controls.
        if (c == '\0' || (!rule.controls && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)))
            return name + ": holds a control character";
    }
    return std::nullopt;
}

} // namespace qph::trail_service
