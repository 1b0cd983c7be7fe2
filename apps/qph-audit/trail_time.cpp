#include "trail_time.h"

#include <charconv>
#include <ctime>

namespace qph::audit {

namespace {

struct Reader {
    std::string_view rest;

    bool number(std::size_t digits, int &into)
    {
        if (rest.size() < digits)
            return false;
        for (std::size_t i = 0; i < digits; ++i)
            if (rest[i] < '0' || rest[i] > '9')
                return false;
        std::from_chars(rest.data(), rest.data() + digits, into);
        rest.remove_prefix(digits);
        return true;
    }
    bool take(char c)
    {
        if (!rest.starts_with(c))
            return false;
        rest.remove_prefix(1);
        return true;
    }
};

// The fields of "YYYY-MM-DD[(T| )HH:MM[:SS[.mmm]]][Z|±HH:MM]" as far as they are given.
struct Written {
    std::tm fields{};
    int millis = 0;
    int precision = 0; // 0 a day, 1 a minute, 2 a second, 3 a millisecond
    std::optional<int> offsetMinutes;
};

std::optional<Written> read(std::string_view text, char dateTimeSeparator)
{
    Reader in{text};
    Written w;
    int year = 0, month = 0, day = 0;
    if (!in.number(4, year) || !in.take('-') || !in.number(2, month) || !in.take('-') || !in.number(2, day))
        return std::nullopt;
    w.fields.tm_year = year - 1900;
    w.fields.tm_mon = month - 1;
    w.fields.tm_mday = day;
    if (in.take(dateTimeSeparator) || (dateTimeSeparator == 'T' && in.take(' '))) {
        if (!in.number(2, w.fields.tm_hour) || !in.take(':') || !in.number(2, w.fields.tm_min))
            return std::nullopt;
        w.precision = 1;
        if (in.take(':')) {
            if (!in.number(2, w.fields.tm_sec))
                return std::nullopt;
            w.precision = 2;
            if (in.take('.')) {
                if (!in.number(3, w.millis))
                    return std::nullopt;
                w.precision = 3;
            }
        }
        if (in.take('Z')) {
            w.offsetMinutes = 0;
        } else if (in.rest.starts_with('+') || in.rest.starts_with('-')) {
            const int sign = in.rest[0] == '-' ? -1 : 1;
            in.rest.remove_prefix(1);
            int hours = 0, minutes = 0;
            if (!in.number(2, hours) || !in.take(':') || !in.number(2, minutes))
                return std::nullopt;
            w.offsetMinutes = sign * (hours * 60 + minutes);
        }
    }
    const std::tm &f = w.fields;
    if (!in.rest.empty() || month < 1 || month > 12 || day < 1 || day > 31 || f.tm_hour > 23 || f.tm_min > 59 ||
        f.tm_sec > 59)
        return std::nullopt;
    // A day the month does not have (2027-02-29) is refused, not rolled over into the next.
    std::tm calendar = w.fields;
    ::timegm(&calendar);
    if (calendar.tm_mday != day)
        return std::nullopt;
    return w;
}

// The instant of `fields` (normalised, so that a day past the month's end rolls over), in UTC
// shifted by the offset, or in local time without one.
std::optional<Instant> instantOf(std::tm fields, int millis, std::optional<int> offsetMinutes)
{
    std::time_t seconds = 0;
    if (offsetMinutes) {
        seconds = ::timegm(&fields) - static_cast<std::time_t>(*offsetMinutes) * 60;
    } else {
        fields.tm_isdst = -1;
        seconds = std::mktime(&fields);
        if (seconds == static_cast<std::time_t>(-1))
            return std::nullopt;
    }
    return static_cast<Instant>(seconds) * 1000 + millis;
}

} // namespace

std::optional<Instant> lineInstant(std::string_view time)
{
    // The trail writes milliseconds and an offset; an old trail's line has neither 'T' nor offset.
    auto written = read(time, time.find('T') != std::string_view::npos ? 'T' : ' ');
    if (!written || written->precision != 3)
        return std::nullopt;
    return instantOf(written->fields, written->millis, written->offsetMinutes);
}

std::optional<Span> spanOf(std::string_view text)
{
    auto written = read(text, 'T');
    if (!written)
        return std::nullopt;
    const auto begin = instantOf(written->fields, written->millis, written->offsetMinutes);
    std::tm next = written->fields;
    int nextMillis = written->millis;
    switch (written->precision) {
    case 0: ++next.tm_mday; break; // the next midnight, by the calendar: a day of 23 or 25 hours too
    case 1: ++next.tm_min; break;
    case 2: ++next.tm_sec; break;
    default: ++nextMillis; break;
    }
    const auto end = instantOf(next, nextMillis, written->offsetMinutes);
    if (!begin || !end)
        return std::nullopt;
    return Span{*begin, *end};
}

} // namespace qph::audit
