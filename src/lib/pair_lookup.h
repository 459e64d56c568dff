// The look-up that decodes a good pair in a few instructions; the pair
// decoder and the line reader's inner loop share it.
#ifndef PRIMEPAIRS_PAIR_LOOKUP_H
#define PRIMEPAIRS_PAIR_LOOKUP_H

#include "prime_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Named, so that the table's symbol cannot clash with a C caller's names.
namespace primepairs_detail {

// For each magnitude below product_limit, the byte magnitudes c (1 to 128)
// that give it as c times a table prime: c below 64 as bit c of low, 64 to
// 127 as bit c - 64 of high, and 128 as bit 0 of low.  Two different
// magnitudes made from one byte and two different primes share exactly one
// such c, their greatest common divisor; no other two do.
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
            (c < 64 || c == 128 ? entry.low : entry.high) |= std::uint64_t{1} << (c % 64);
        }
    }
    return factors;
}

inline constexpr std::array<ByteFactors, product_limit> byte_factors = make_byte_factors();

// Magnitudes from the last below product_limit up are no byte's product:
// their entries are empty, which a caller may clamp to.
static_assert(byte_factors.back().low == 0 && byte_factors.back().high == 0, "the last entry must be empty");

// The place of the bit that two magnitudes' entries share: the byte
// magnitude itself from 1 to 127, 0 for 128, and 128 when they share none.
// Two different magnitudes share one at most.  No branch on what the data
// decides (which half holds the byte), which would be mispredicted on most
// pairs: low's count is 64 exactly when low has no bit, and then high's
// count adds on.
inline std::uint32_t shared_bit(const ByteFactors &a, const ByteFactors &b)
{
    const auto low_count = static_cast<std::uint32_t>(std::countr_zero(a.low & b.low));
    const auto high_count = static_cast<std::uint32_t>(std::countr_zero(a.high & b.high));
    return low_count + high_count * (low_count >> 6U);
}

// Whether a shared bit is a byte magnitude of 1 to 127, which bytes of
// either sign have; else it is 128, which only negative bytes have, or none.
inline bool is_small_magnitude(std::uint32_t bit)
{
    return (bit & 127U) != 0;
}

// All ones for a negative number (negative 1), 0 for one that is not
// (negative 0).
inline std::uint32_t sign_mask(std::uint32_t negative)
{
    return 0U - negative;
}

// The byte, as unsigned, of a magnitude (1 to 128) and a sign mask
// (sign_mask), with no branch on the sign: -magnitude is ~magnitude + 1.
inline int signed_byte(std::uint32_t magnitude, std::uint32_t sign)
{
    return static_cast<unsigned char>((magnitude ^ sign) - sign);
}

// The byte magnitude of the good pair of magnitudes first and second, both
// of one sign (negative or not), or 0 when they are no good pair.
inline std::uint32_t lookup_byte_magnitude(std::uint32_t first, std::uint32_t second, bool negative)
{
    if ((first | second) >= product_limit || first == second) {
        return 0;
    }
    const std::uint32_t bit = shared_bit(byte_factors[first], byte_factors[second]);
    if (is_small_magnitude(bit)) {
        return bit;
    }
    return bit == 0 && negative ? 128 : 0;
}

// An entry by its offset in bytes into byte_factors: the vector paths
// compute offsets many at a time, sparing each look-up its scaling.
inline constexpr std::uint32_t entry_shift = 4;
static_assert(sizeof(ByteFactors) == 1U << entry_shift, "an entry's offset is its index shifted");

inline ByteFactors entry_at(std::size_t offset)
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

// The byte, as unsigned, of a pair of one sign that the shared bit alone
// does not decode, by its magnitudes or their entries' offsets: 0 0 is the
// byte 0, two different products of 128, negative, are -128; any other is
// no good pair, -1.
inline int rare_pair_byte(std::uint32_t bit, std::size_t first, std::size_t second, bool negative)
{
    if (first == second) {
        return first == 0 ? 0 : -1;
    }
    return bit == 0 && negative ? 0x80 : -1;
}

// The byte, as unsigned, that a pair of magnitudes of one sign gives (0 0
// is the byte 0), or -1 when it is no good pair.
inline int lookup_pair_byte(std::uint32_t first, std::uint32_t second, bool negative)
{
    const std::uint32_t bit = shared_bit(entry_at(entry_offset(first)), entry_at(entry_offset(second)));
    if (is_small_magnitude(bit) && first != second) {
        return signed_byte(bit, sign_mask(static_cast<std::uint32_t>(negative)));
    }
    return rare_pair_byte(bit, first, second, negative);
}

} // namespace primepairs_detail

#endif
