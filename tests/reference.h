// What the value line must be, built the slow, obvious way.
#ifndef PRIMEPAIRS_TESTS_REFERENCE_H
#define PRIMEPAIRS_TESTS_REFERENCE_H

#include <primepairs/transform.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// The value lines of the texts, drawn one after another with rand() from
// seed, NUL bytes and all; the last without its LF when unended.
inline std::string value_lines(const std::vector<std::string> &texts, unsigned seed, bool unended = false)
{
    std::srand(seed);
    std::string out;
    for (const std::string &text : texts) {
        std::vector<std::int32_t> values(2 * text.size());
        primepairs_encode(text.data(), text.size(), values.data());
        out += reference_line(values.data(), static_cast<std::int32_t>(values.size()));
    }
    if (unended && !out.empty()) {
        out.pop_back();
    }
    return out;
}

#endif
