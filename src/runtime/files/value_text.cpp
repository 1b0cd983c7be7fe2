/*
 * Turns strings, script values and the current time into text for log lines. valueText sends
 * strings through quotedText and leaves what it has no case for to toString; both timestamps
 * format one localNow reading, differing in layout and UTC offset.
 */
#include "runtime/files/value_text.h"

#include "automation/text.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace qph::runtime {

std::string quotedText(std::string_view text)
{
    std::string out = "\"";
    // Unsigned, because a byte from 0x80 up, as in UTF-8, could be negative as a plain char and
    // pass for a control character below 0x20.
    for (const unsigned char c : text) {
        if (const std::string_view escape = backslashEscape(c); !escape.empty())
            out += escape;
        else if (c < 0x20 || c == 0x7f)
            appendHexEscape(out, c);
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string valueText(const Variant &value)
{
    switch (value.type()) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::String: return quotedText(value.string());
    // An object reference may be null, so it is tested before its class name is asked for.
    case VarType::Object: return value.object() ? "<" + value.object()->className() + ">" : "Nothing";
    default:
        try {
            return toString(value);
        } catch (...) {
            // Only for showing a value: one that has no text shows as "?" rather than failing the line.
            return "?";
        }
    }
}

namespace {

struct LocalTime {
    std::tm tm{};
    int millis = 0;
};

LocalTime localNow()
{
    using namespace std::chrono;
    // Read once for both parts, so that the milliseconds belong to the second shown beside them.
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    LocalTime local;
    local.millis = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    // Fills the caller's own struct, where localtime would share a static one between threads.
    localtime_r(&seconds, &local.tm);
    return local;
}

} // namespace

std::string timestampNow()
{
    const auto [local, millis] = localNow();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
    return buf;
}

std::string isoTimestampNow()
{
    const auto [local, millis] = localNow();
    const long offset = local.tm_gmtoff / 60; // minutes east of UTC
    // The sign is printed separately: -210 minutes gives '-', 210 / 60 = 3 and 210 % 60 = 30, so
    // "-03:30"; dividing -210 itself would put a second minus before the minutes.
    const long magnitude = offset < 0 ? -offset : offset;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis,
                  offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return buf;
}

} // namespace qph::runtime
