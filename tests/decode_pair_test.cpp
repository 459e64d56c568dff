// The pair decoder, against every pair the transform can make and the ways
// a pair can be wrong.
#include "prime_table.h"

#include <primepairs/decode.h>
#include <primepairs/transform.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using primepairs_detail::prime_table;

// Compares the two tables entry by entry and in order. The bound comes from prime_table, so primes
// must have at least as many entries.
TEST(PrimeTable, IsTheTableCCallersSee)
{
    for (std::size_t i = 0; i < prime_table.size(); ++i) {
        EXPECT_EQ(primes[i], prime_table[i]) << i;
    }
}

// Tries 255 bytes with the 90 ordered pairs of different primes. Two different primes share no
// factor, so the greatest common divisor of the two products is the byte's magnitude, and their
// shared sign is the byte's sign: -6 and -10 can only be -2 times 3 and 5.
TEST(DecodePair, EveryByteTimesEveryTwoDifferentPrimes)
{
    for (std::int32_t byte = -128; byte <= 127; ++byte) {
        // Zero times any prime is 0, so the primes cannot be told from the products; the pair 0 0
        // has its own case in the next test.
        if (byte == 0) {
            continue;
        }
        for (const std::int32_t p : primes) {
            for (const std::int32_t q : primes) {
                // With equal primes the prime would become part of the common factor: 2 * 3 twice
                // gives factor 6 and quotients 1.
                if (p == q) {
                    continue;
                }
                primepairs_pair pair{};
                ASSERT_EQ(primepairs_decode_pair(byte * p, byte * q, &pair), PRIMEPAIRS_PAIR_OK)
                    << byte << " " << p << " " << q;
                ASSERT_EQ(pair.byte, byte);
                ASSERT_EQ(pair.first_prime, p);
                ASSERT_EQ(pair.second_prime, q);
            }
        }
    }
}

TEST(DecodePair, RefusesWhatNoByteGives)
{
    struct Case {
        const char *name;
        std::int32_t first;
        std::int32_t second;
        primepairs_pair_status status;
        // Negative when both numbers are, and 0 for a lone zero or mixed signs.
        std::int32_t factor; // the common factor reported, when one is worked out
    };
    // Pairs with several faults pin the order of the checks: zero before signs, the byte's range
    // before the quotients, the first quotient before the second. So 72 72, where both quotients
    // are 1, is blamed on the first.
    const std::vector<Case> cases = {
        {"first zero", 0, 5, PRIMEPAIRS_PAIR_ZERO, 0},
        {"second zero", 5, 0, PRIMEPAIRS_PAIR_ZERO, 0},
        {"both zero: the byte 0", 0, 0, PRIMEPAIRS_PAIR_OK, 0},
        {"zero before mixed signs", 0, -5, PRIMEPAIRS_PAIR_ZERO, 0},
        {"negative then positive", -72, 144, PRIMEPAIRS_PAIR_MIXED_SIGNS, 0},
        {"positive then negative", 72, -144, PRIMEPAIRS_PAIR_MIXED_SIGNS, 0},
        {"byte 128", 128 * 2, 128 * 3, PRIMEPAIRS_PAIR_NOT_A_BYTE, 128},
        {"byte 144", 144 * 5, 144 * 7, PRIMEPAIRS_PAIR_NOT_A_BYTE, 144},
        {"byte -129", -129 * 2, -129 * 3, PRIMEPAIRS_PAIR_NOT_A_BYTE, -129},
        {"byte -128 is one", -128 * 2, -128 * 29, PRIMEPAIRS_PAIR_OK, -128},
        {"byte -128, the second quotient no prime", -128 * 2, -128 * 31, PRIMEPAIRS_PAIR_SECOND_NOT_A_PRIME, -128},
        {"byte -128, the first quotient no prime", -128 * 31, -128 * 2, PRIMEPAIRS_PAIR_FIRST_NOT_A_PRIME, -128},
        {"INT32_MIN twice", INT32_MIN, INT32_MIN, PRIMEPAIRS_PAIR_NOT_A_BYTE, INT32_MIN},
        {"INT32_MAX twice", INT32_MAX, INT32_MAX, PRIMEPAIRS_PAIR_NOT_A_BYTE, INT32_MAX},
        {"INT32_MIN and -2", INT32_MIN, -2, PRIMEPAIRS_PAIR_FIRST_NOT_A_PRIME, -2},
        {"-6 and INT32_MIN", -6, INT32_MIN, PRIMEPAIRS_PAIR_SECOND_NOT_A_PRIME, -2},
        {"equal numbers: quotients 1", 72, 72, PRIMEPAIRS_PAIR_FIRST_NOT_A_PRIME, 72},
        {"first quotient 1", 72, 144, PRIMEPAIRS_PAIR_FIRST_NOT_A_PRIME, 72},
        {"second quotient 1", 144, 72, PRIMEPAIRS_PAIR_SECOND_NOT_A_PRIME, 72},
        {"prime outside the table", 31 * 2, 3 * 2, PRIMEPAIRS_PAIR_FIRST_NOT_A_PRIME, 2},
        {"composite quotient", 4 * 3, 3 * 3, PRIMEPAIRS_PAIR_FIRST_NOT_A_PRIME, 3},
        {"second outside the table", 2 * 5, 37 * 5, PRIMEPAIRS_PAIR_SECOND_NOT_A_PRIME, 5},
        {"coprime: factor 1, quotients the numbers", 2, 3, PRIMEPAIRS_PAIR_OK, 1},
        {"coprime and large", 31, 2, PRIMEPAIRS_PAIR_FIRST_NOT_A_PRIME, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects a factor of -1, so a byte field left unset fails, on refused pairs too.
        primepairs_pair pair{-1, -1, -1};
        EXPECT_EQ(primepairs_decode_pair(c.first, c.second, &pair), c.status);
        EXPECT_EQ(pair.byte, c.factor);
        if (c.status == PRIMEPAIRS_PAIR_OK || c.status == PRIMEPAIRS_PAIR_FIRST_NOT_A_PRIME ||
            c.status == PRIMEPAIRS_PAIR_SECOND_NOT_A_PRIME) {
            // Whatever the verdict, the quotients reported rebuild the pair.
            EXPECT_EQ(std::int64_t{pair.byte} * pair.first_prime, c.first);
            // Multiplied in 64 bits, so wrong values show as a mismatch, not an int32_t overflow.
            // For -6 and INT32_MIN, -2 * 1073741824 gives back INT32_MIN.
            EXPECT_EQ(std::int64_t{pair.byte} * pair.second_prime, c.second);
        }
    }
}

} // namespace
