#include "utc_dates.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::int64_t day_seconds = 86400;

// Days from 1970-01-01 to year-month-day of the proleptic Gregorian
// calendar, and back (Howard Hinnant's algorithms).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February belong to the year before: 1970-01-01 is taken as year 1969, era 4,
    // year 369 of the era, day 306, which comes to 719468 - 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so a negative year is shifted first to round down: year -1
    // falls in era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

Civil civil_from_days(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Taking out the leap days leaves 365 to a year. The last term keeps the era's final day,
    // 146096, in year 399 instead of 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month 0 is March: day 306 gives month 10, which is January, day 1, and the year goes up by
    // one below.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Exactly count digits at p, moved past them.
bool read_digits(const char *&p, int count, unsigned &value)
{
    // A NUL is no digit, so a short text stops the reading at its end; p is then left on the
    // character that failed.
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (!is_digit(*p)) {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(*p++ - '0');
    }
    return true;
}

unsigned days_in_month(std::int64_t year, unsigned month)
{
    constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month must already be 1 to 12, which read_utc_date tests before it calls this.
    return month == 2 && leap ? 29 : days[month - 1];
}

DateRead in_range(std::int64_t since_1970, std::uint32_t &seconds)
{
    if (since_1970 < 0 || since_1970 > static_cast<std::int64_t>(UINT32_MAX)) {
        return DateRead::out_of_range;
    }
    seconds = static_cast<std::uint32_t>(since_1970);
    return DateRead::ok;
}

DateRead read_seconds(const char *p, std::uint32_t &seconds)
{
    std::int64_t value = 0;
    if (!is_digit(*p)) {
        return DateRead::invalid;
    }
    for (; is_digit(*p); ++p) {
        value = value * 10 + (*p - '0');
        // Holding the value at 4294967296 keeps the next multiplication far from overflow, however
        // many digits follow.
        if (value > static_cast<std::int64_t>(UINT32_MAX)) {
            // Keep reading digits: a longer number is out of range, not invalid.
            value = static_cast<std::int64_t>(UINT32_MAX) + 1;
        }
    }
    return *p != '\0' ? DateRead::invalid : in_range(value, seconds);
}

} // namespace

DateRead read_utc_date(const char *text, bool last_of_day, std::uint32_t &seconds)
{
    const char *p = text;
    if (*p == '@') {
        return read_seconds(p + 1, seconds);
    }
    unsigned year = 0;
    unsigned month = 0;
    unsigned day = 0;
    if (!read_digits(p, 4, year) || *p++ != '-' || !read_digits(p, 2, month) || *p++ != '-' ||
        !read_digits(p, 2, day) || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) {
        return DateRead::invalid;
    }
    std::int64_t time = last_of_day ? day_seconds - 1 : 0;
    bool timed = false;
    if ((*p == ' ' || *p == 'T') && is_digit(p[1])) {
        ++p;
        timed = true;
        unsigned hour = 0;
        unsigned minute = 0;
        unsigned second = 0;
        if (!read_digits(p, 2, hour) || *p++ != ':' || !read_digits(p, 2, minute)) {
            return DateRead::invalid;
        }
        if (*p == ':' && !read_digits(++p, 2, second)) {
            return DateRead::invalid;
        }
        if (hour > 23 || minute > 59 || second > 59) {
            return DateRead::invalid;
        }
        time = static_cast<std::int64_t>(hour) * 3600 + static_cast<std::int64_t>(minute) * 60 + second;
    }
    if (*p == ' ' && p[1] != '\0') {
        ++p;
    }
    if (std::strcmp(p, "Z") != 0 && std::strcmp(p, "UTC") != 0 && *p != '\0') {
        return DateRead::invalid;
    }
    const std::int64_t day_start = days_from_civil(year, month, day) * day_seconds;
    if (last_of_day && !timed && day_start <= static_cast<std::int64_t>(UINT32_MAX)) {
        // The seeds' last day ends at their last second, as their first
        // starts at their first: taken whole, it is cut there.
        return in_range(std::min<std::int64_t>(day_start + time, UINT32_MAX), seconds);
    }
    return in_range(day_start + time, seconds);
}

// text needs room for utc_date_size bytes. The largest count, 4294967295, is day 49710 and 23295
// seconds, written as 06:28:15.
void write_utc_date(std::uint32_t seconds, char *text)
{
    const std::int64_t days = seconds / day_seconds;
    const auto time = static_cast<unsigned>(seconds % day_seconds);
    const Civil date = civil_from_days(days);
    // (Room for any int, as the compiler counts; the seeds' years have four digits.)
    char written[64];
    (void)std::snprintf(written, sizeof written, "%04lld-%02u-%02uT%02u:%02u:%02uZ", static_cast<long long>(date.year),
                        date.month, date.day, time / 3600, time / 60 % 60, time % 60);
    std::memcpy(text, written, utc_date_size);
}
