// The ten primes, as a constant expression for the code that needs them at
// compile time; `primes`, the table C callers see, is made from it.
#ifndef PRIMEPAIRS_PRIME_TABLE_H
#define PRIMEPAIRS_PRIME_TABLE_H

#include <array>
#include <cstdint>

namespace primepairs_detail {

// Small primes keep every product to four digits, which keeps the line short.
inline constexpr std::array<std::int32_t, 10> prime_table = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29};

// Every product of a byte (-128 to 127) and a table prime is below this in
// magnitude: the writer formats and the decoder looks up products by it.
inline constexpr std::uint32_t product_limit = 4096;
static_assert(128 * prime_table.back() < static_cast<std::int32_t>(product_limit),
              "the largest product must stay below product_limit");

} // namespace primepairs_detail

#endif
