// glibc's rand(), which the library draws as the transform's caller would:
// after srand(seed), the words r[0 .. 31) are the seed and then each word
// times multiplier modulo modulus, r[31 .. 34) repeat r[0 .. 3), and every
// later word is r[i - lag] + r[i - tap] modulo 2^32.  srand draws and
// throws away the discarded words after r[34), so the first value rand()
// returns is r[first_kept] >> 1, and each later one the next word's.  The
// encoder (random.cpp) makes the words; the seed search (seed_search.h)
// writes each draw as a weighted sum of the first lag.
#ifndef PRIMEPAIRS_GENERATOR_H
#define PRIMEPAIRS_GENERATOR_H

#include <cstdint>

namespace primepairs_detail {

inline constexpr std::uint32_t generator_lag = 31;
inline constexpr std::uint32_t generator_tap = 3;
inline constexpr std::uint32_t generator_modulus = 2147483647; // 2^31 - 1
inline constexpr std::uint32_t generator_multiplier = 16807;
inline constexpr std::uint32_t generator_discarded = 310;
inline constexpr std::uint32_t generator_first_kept = generator_lag + generator_tap + generator_discarded;
static_assert(generator_first_kept == 344);

// The words srand(seed) starts from, r[0 .. generator_lag).
inline void seed_words(std::uint32_t seed, std::uint32_t *r)
{
    // glibc keeps the seed in an int32_t (seeds of 2^31 and more are
    // negative there) and takes 0 as 1.
    auto word = static_cast<std::int32_t>(seed == 0 ? 1U : seed);
    r[0] = static_cast<std::uint32_t>(word);
    for (std::uint32_t i = 1; i < generator_lag; ++i) {
        // multiplier * word modulo modulus, by Schrage's method, as glibc
        // does it: 127773 is modulus / multiplier, 2836 modulus % multiplier.
        constexpr std::int32_t quotient = generator_modulus / generator_multiplier;
        constexpr std::int32_t remainder = generator_modulus % generator_multiplier;
        const std::int64_t hi = word / quotient;
        const std::int64_t lo = word % quotient;
        word = static_cast<std::int32_t>(generator_multiplier * lo - remainder * hi);
        word += word < 0 ? static_cast<std::int32_t>(generator_modulus) : 0;
        r[i] = static_cast<std::uint32_t>(word);
    }
}

} // namespace primepairs_detail

#endif
