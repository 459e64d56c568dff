/* Decoding a pair of the value line back into its byte, callable from C and C++. */
#ifndef PRIMEPAIRS_DECODE_H
#define PRIMEPAIRS_DECODE_H

#include <stdint.h> // NOLINT(modernize-deprecated-headers): read by C compilers too

#ifdef __cplusplus
extern "C" {
#endif

/* Why a pair is no byte times two different entries of primes. */
enum primepairs_pair_status {
    PRIMEPAIRS_PAIR_OK = 0,
    PRIMEPAIRS_PAIR_ZERO,              /* a number is 0 */
    PRIMEPAIRS_PAIR_MIXED_SIGNS,       /* one number is negative, the other positive */
    PRIMEPAIRS_PAIR_NOT_A_BYTE,        /* the common factor lies outside -128..127 */
    PRIMEPAIRS_PAIR_FIRST_NOT_A_PRIME, /* the first number's quotient is no entry of primes */
    PRIMEPAIRS_PAIR_SECOND_NOT_A_PRIME /* the second number's quotient is no entry of primes */
};

/* What a pair (first, second) decodes to: first = byte * first_prime and
 * second = byte * second_prime. */
struct primepairs_pair {
    int32_t byte;         /* the common factor: sign times the numbers' greatest common divisor */
    int32_t first_prime;  /* |first| / |byte|, 0 when not worked out */
    int32_t second_prime; /* |second| / |byte|, 0 when not worked out */
};

/*
 * Decodes one pair of the value line.  The pair is good when both numbers
 * are nonzero and of one sign, their common factor byte (the sign times
 * their greatest common divisor) lies in -128..127, and the quotients
 * |first| / |byte| and |second| / |byte| are entries of primes; those two
 * then differ, since the factor is the greatest.  Fills in *pair as far as
 * it got and returns PRIMEPAIRS_PAIR_OK or the first rule the pair breaks,
 * in the order of the enumeration.  Every int32_t pair is taken, INT32_MIN
 * too.  Allocates nothing.
 */
enum primepairs_pair_status primepairs_decode_pair(int32_t first, int32_t second, struct primepairs_pair *pair);

#ifdef __cplusplus
}
#endif

#endif
