// What the value line must be, built the slow, obvious way.
#ifndef PRIMEPAIRS_TESTS_REFERENCE_H
#define PRIMEPAIRS_TESTS_REFERENCE_H

#include <cstdint>
#include <cstdio>
#include <string>

inline std::string reference_field(std::int32_t value)
{
    char field[16];
    const int length = std::snprintf(field, sizeof field, "%d ", value);
    return {field, static_cast<std::size_t>(length)};
}

inline std::string reference_line(const std::int32_t *values, std::int32_t count)
{
    std::string line;
    for (std::int32_t i = 0; i < count; ++i) {
        line += reference_field(values[i]);
    }
    return line + '\n';
}

#endif
