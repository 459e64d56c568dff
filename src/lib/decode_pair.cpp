#include <primepairs/decode.h>

#include "pair_lookup.h"
#include "prime_table.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>

namespace {

using primepairs_detail::prime_table;

// Quotients are checked by index: the table's largest prime is far below this.
constexpr std::uint32_t quotient_limit = 32;

constexpr std::array<bool, quotient_limit> make_is_table_prime()
{
    std::array<bool, quotient_limit> is_prime{};
    for (const std::int32_t p : prime_table) {
        is_prime.at(static_cast<std::size_t>(p)) = true;
    }
    return is_prime;
}

constexpr std::array<bool, quotient_limit> is_table_prime = make_is_table_prime();

std::uint32_t magnitude(std::int32_t value)
{
    // Unsigned negation: INT32_MIN's magnitude does not fit an int32_t.
    return value < 0 ? 0U - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
}

bool in_table(std::uint32_t quotient)
{
    return quotient < quotient_limit && is_table_prime[quotient];
}

} // namespace

extern "C" primepairs_pair_status primepairs_decode_pair(std::int32_t first, std::int32_t second, primepairs_pair *pair)
{
    pair->byte = 0;
    pair->first_prime = 0;
    pair->second_prime = 0;
    // 0 0 is the byte 0, whatever primes were drawn for it.
    if (first == 0 && second == 0) {
        return PRIMEPAIRS_PAIR_OK;
    }
    if (first == 0 || second == 0) {
        return PRIMEPAIRS_PAIR_ZERO;
    }
    const bool negative = first < 0;
    if (negative != (second < 0)) {
        return PRIMEPAIRS_PAIR_MIXED_SIGNS;
    }
    const std::uint32_t first_magnitude = magnitude(first);
    const std::uint32_t second_magnitude = magnitude(second);
    // Every good pair is found by the look-up; the rest take the long way,
    // which also says what is wrong.
    if (const std::uint32_t factor =
            primepairs_detail::lookup_byte_magnitude(first_magnitude, second_magnitude, negative);
        factor != 0) {
        pair->byte = negative ? -static_cast<std::int32_t>(factor) : static_cast<std::int32_t>(factor);
        pair->first_prime = static_cast<std::int32_t>(first_magnitude / factor);
        pair->second_prime = static_cast<std::int32_t>(second_magnitude / factor);
        return PRIMEPAIRS_PAIR_OK;
    }
    const std::uint32_t factor = std::gcd(first_magnitude, second_magnitude);
    // Both numbers are of the factor's sign and at least its size, so the
    // signed factor fits an int32_t, -2^31 included.
    pair->byte = negative ? static_cast<std::int32_t>(0U - factor) : static_cast<std::int32_t>(factor);
    if (factor > (negative ? 128U : 127U)) {
        return PRIMEPAIRS_PAIR_NOT_A_BYTE;
    }
    const std::uint32_t first_quotient = first_magnitude / factor;
    const std::uint32_t second_quotient = second_magnitude / factor;
    // Quotients of a byte-sized factor are below 2^31.
    pair->first_prime = static_cast<std::int32_t>(first_quotient);
    pair->second_prime = static_cast<std::int32_t>(second_quotient);
    if (!in_table(first_quotient)) {
        return PRIMEPAIRS_PAIR_FIRST_NOT_A_PRIME;
    }
    if (!in_table(second_quotient)) {
        return PRIMEPAIRS_PAIR_SECOND_NOT_A_PRIME;
    }
    return PRIMEPAIRS_PAIR_OK;
}
