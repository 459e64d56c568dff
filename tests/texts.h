// Texts the process tests feed the programs.
#ifndef PRIMEPAIRS_TESTS_TEXTS_H
#define PRIMEPAIRS_TESTS_TEXTS_H

#include <cstddef>
#include <cstdint>
#include <string>

// The longest single argument Linux passes: 32 pages, less the terminating zero.
inline constexpr std::size_t longest_argument = 131071;

// Reproducible bytes, none of them zero.
inline std::string random_text(std::size_t length, std::uint32_t state)
{
    std::string text;
    while (text.size() < length) {
        state = state * 1664525U + 1013904223U;
        if (const auto byte = static_cast<char>(state >> 24); byte != 0) {
            text += byte;
        }
    }
    return text;
}

#endif
