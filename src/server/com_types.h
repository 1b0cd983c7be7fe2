#pragma once

#include "automation/hex_digit.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qph::server {

// A class, interface or library identifier in the layout COM gives it, so that the exported
// entry points keep the signatures hosts know.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend constexpr bool operator==(const Guid &, const Guid &) = default;
};

// Reads "{DF4E5BC7-0CC3-48A9-94D4-957E325A8A41}" (braces optional, any letter case).
constexpr std::optional<Guid> parseGuid(std::string_view text)
{
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36)
        return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hexDigitValue(text[i]);
        const int lo = hexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    Guid g;
    g.data1 = std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
    g.data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    g.data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    for (std::size_t i = 0; i < 8; ++i)
        g.data4[i] = bytes[8 + i];
    return g;
}

// An identifier written in the source; a malformed one does not compile.
consteval Guid guid(std::string_view text)
{
    const auto parsed = parseGuid(text);
    if (!parsed)
        throw "malformed identifier";
    return *parsed;
}

// "{DF4E5BC7-0CC3-48A9-94D4-957E325A8A41}": upper case, with braces.
std::string toString(const Guid &id);

// Result codes of the entry points, with COM's values.
using HResult = std::int32_t;
namespace hr {
inline constexpr HResult Ok = 0;                                             // S_OK
inline constexpr HResult False = 1;                                          // S_FALSE
inline constexpr HResult NoInterface = static_cast<HResult>(0x80004002u);    // E_NOINTERFACE
inline constexpr HResult Pointer = static_cast<HResult>(0x80004003u);        // E_POINTER
inline constexpr HResult Fail = static_cast<HResult>(0x80004005u);           // E_FAIL
inline constexpr HResult OutOfMemory = static_cast<HResult>(0x8007000Eu);    // E_OUTOFMEMORY
inline constexpr HResult ClassNotAvailable = static_cast<HResult>(0x80040111u); // CLASS_E_CLASSNOTAVAILABLE
inline constexpr HResult SelfRegClass = static_cast<HResult>(0x80040201u);   // SELFREG_E_CLASS
} // namespace hr

} // namespace qph::server
