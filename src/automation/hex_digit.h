#pragma once

// Apart from automation/text.h, so that the installed server/com_types.h reads identifiers
// without installing the text helpers.
namespace qph {

// The value of a hexadecimal digit in either case, or -1 for any other character.
constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace qph
