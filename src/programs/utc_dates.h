// Seconds since 1970-01-01 00:00:00 UTC as dates, both ways, over the
// seconds a 32-bit seed names: 1970-01-01 00:00:00 to 2106-02-07 06:28:15.
#ifndef PRIMEPAIRS_UTC_DATES_H
#define PRIMEPAIRS_UTC_DATES_H

#include <cstddef>
#include <cstdint>

enum class DateRead : unsigned char {
    ok,
    invalid,      // not a date of the forms below, or no such day or time
    out_of_range, // a date, but outside the seconds a seed names
};

// Reads a UTC date: YYYY-MM-DD, then optionally HH:MM or HH:MM:SS after a
// space or a T, then optionally Z or UTC (after a space or not); or @N, N
// seconds since 1970.  A day without a time is its first second, or its
// last when last_of_day is set (an end of a window that takes in that day).
DateRead read_utc_date(const char *text, bool last_of_day, std::uint32_t &seconds);

// "YYYY-MM-DDTHH:MM:SSZ" and its NUL.
inline constexpr std::size_t utc_date_size = 21;

void write_utc_date(std::uint32_t seconds, char *text);

#endif
