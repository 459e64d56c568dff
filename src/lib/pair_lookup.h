// The look-up that decodes a good pair in a few instructions; the pair
// decoder and the line reader's inner loop share it.
#ifndef PRIMEPAIRS_PAIR_LOOKUP_H
#define PRIMEPAIRS_PAIR_LOOKUP_H

#include "prime_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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

// Magnitudes from the last below product_limit up are no byte's product:
// their entries are empty, which a caller may clamp to.
static_assert(byte_factors.back().low == 0 && byte_factors.back().high == 0, "the last entry must be empty");

// The byte magnitude (1 to 128) that two magnitudes' entries share, or 129
// when they share none.  Two different magnitudes share one at most.  No
// branch on what the data decides (which half of the factors holds the
// byte), which would be mispredicted on most pairs: low's count is 64
// exactly when low has no bit, and then high's count adds on.
inline std::uint32_t shared_factor(const ByteFactors &a, const ByteFactors &b)
{
    const auto low_count = static_cast<std::uint32_t>(std::countr_zero(a.low & b.low));
    const auto high_count = static_cast<std::uint32_t>(std::countr_zero(a.high & b.high));
    return low_count + high_count * (low_count >> 6U) + 1;
}

// Whether a byte magnitude (1 or more) is one of a byte of that sign: -128
// is, 128 is not.
inline bool fits_byte(std::uint32_t magnitude, bool negative)
{
    return magnitude - static_cast<std::uint32_t>(negative) <= 127U;
}

// The byte, as unsigned, of a magnitude that fits it, with no branch on the
// sign: -magnitude is ~magnitude + 1.
inline int signed_byte(std::uint32_t magnitude, bool negative)
{
    const auto sign = static_cast<std::uint32_t>(negative);
    return static_cast<unsigned char>((magnitude ^ (0U - sign)) + sign);
}

// The byte magnitude of the good pair of magnitudes first and second, both
// of one sign (negative or not), or 0 when they are no good pair.
inline std::uint32_t lookup_byte_magnitude(std::uint32_t first, std::uint32_t second, bool negative)
{
    if ((first | second) >= product_limit || first == second) {
        return 0;
    }
    const std::uint32_t factor = shared_factor(byte_factors[first], byte_factors[second]);
    return fits_byte(factor, negative) ? factor : 0;
}

// An entry by its offset in bytes into byte_factors: the vector paths
// compute offsets many at a time, sparing each look-up its scaling.
inline constexpr std::uint32_t entry_shift = 4;
static_assert(sizeof(ByteFactors) == 1U << entry_shift, "an entry's offset is its index shifted");

inline ByteFactors entry_at(std::uint32_t offset)
{
    ByteFactors entry;
    std::memcpy(&entry, reinterpret_cast<const unsigned char *>(byte_factors.data()) + offset, sizeof entry);
    return entry;
}

// The offset of a magnitude's entry; past the table, the last, empty one.
inline std::uint32_t entry_offset(std::uint32_t magnitude)
{
    return std::min(magnitude, product_limit - 1) << entry_shift;
}

// The byte, as unsigned, that a pair of one sign gives, by its magnitudes'
// entry offsets (0 0 is the byte 0), or -1 when it is no good pair.
inline int lookup_entries_byte(std::uint32_t first_offset, std::uint32_t second_offset, bool negative)
{
    const std::uint32_t factor = shared_factor(entry_at(first_offset), entry_at(second_offset));
    if (fits_byte(factor, negative) && first_offset != second_offset) {
        return signed_byte(factor, negative);
    }
    return (first_offset | second_offset) == 0 ? 0 : -1;
}

// The byte, as unsigned, that a pair of magnitudes of one sign gives (0 0
// is the byte 0), or -1 when it is no good pair.
inline int lookup_pair_byte(std::uint32_t first, std::uint32_t second, bool negative)
{
    return lookup_entries_byte(entry_offset(first), entry_offset(second), negative);
}

} // namespace primepairs_detail

#endif
