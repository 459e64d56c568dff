/* The prime-pair transform, callable from C and C++. */
#ifndef PRIMEPAIRS_TRANSFORM_H
#define PRIMEPAIRS_TRANSFORM_H

#include <stdint.h> // NOLINT(modernize-deprecated-headers): read by C compilers too

#ifdef __cplusplus
extern "C" {
#endif

/* Ten different primes; 128 times the largest fits in an int32_t. */
extern const int32_t primes[10];

/*
 * For each byte of the zero-terminated text, read as a signed 8-bit value,
 * stores that value times two different entries of primes, drawn with
 * rand(), which the caller must have seeded.  Sets *count to twice the
 * text's length and returns a calloc'd array of *count values that the
 * caller frees.
 *
 * Returns a null pointer with *count set to 0 when the array cannot be had:
 * no memory, or a text longer than INT32_MAX / 2 bytes.  For the empty text
 * the result may be a null pointer too (*count is 0); that is no failure.
 */
int32_t *Tr4NsF0rm(const char *text, int32_t *count);

#ifdef __cplusplus
}
#endif

#endif
