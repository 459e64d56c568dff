// The look-up that decodes a good pair in a few instructions; the pair
// decoder and the line reader's inner loop share it.
#ifndef PRIMEPAIRS_PAIR_LOOKUP_H
#define PRIMEPAIRS_PAIR_LOOKUP_H

#include "prime_table.h"

#include <array>
#include <bit>
#include <cstdint>

// Named, so that the table's symbol cannot clash with a C caller's names.
namespace primepairs_detail {

// For each magnitude below product_limit, the byte magnitudes c (1 to 128)
// that give it as c times a table prime, as bit c - 1 of two words.  Two
// different magnitudes made from one byte and two different primes share
// exactly one such c, their greatest common divisor; no other two do.
struct ByteFactors {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};

constexpr std::array<ByteFactors, product_limit> make_byte_factors()
{
    std::array<ByteFactors, product_limit> factors{};
    for (std::size_t c = 1; c <= 128; ++c) {
        for (const std::int32_t p : prime_table) {
            ByteFactors &entry = factors.at(c * static_cast<std::size_t>(p));
            (c <= 64 ? entry.low : entry.high) |= std::uint64_t{1} << ((c - 1) % 64);
        }
    }
    return factors;
}

inline constexpr std::array<ByteFactors, product_limit> byte_factors = make_byte_factors();

// The byte magnitude of the good pair of magnitudes first and second, both
// of one sign (negative or not), or 0 when they are no good pair.
inline std::uint32_t lookup_byte_magnitude(std::uint32_t first, std::uint32_t second, bool negative)
{
    if (first >= product_limit || second >= product_limit || first == second) {
        return 0;
    }
    const ByteFactors &a = byte_factors[first];
    const ByteFactors &b = byte_factors[second];
    const std::uint64_t low = a.low & b.low;
    const std::uint64_t high = a.high & b.high;
    const auto factor = static_cast<std::uint32_t>(low != 0 ? std::countr_zero(low) + 1 : std::countr_zero(high) + 65);
    // No shared factor leaves 129, which no sign takes.
    return factor <= (negative ? 128U : 127U) ? factor : 0;
}

} // namespace primepairs_detail

#endif
