/* The prime-pair transform and the value line's formatter, callable from C and C++. */
#ifndef PRIMEPAIRS_TRANSFORM_H
#define PRIMEPAIRS_TRANSFORM_H

/* NOLINTBEGIN(modernize-deprecated-headers): read by C compilers too */
#include <stddef.h>
#include <stdint.h>
/* NOLINTEND(modernize-deprecated-headers) */

#include <primepairs/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The longest field primepairs_format writes for one value: "-2147483648 ". */
#define PRIMEPAIRS_FORMAT_MAX 12

/* Ten different primes; 128 times the largest fits in an int32_t.  The
 * library defines this global: a program that links it must not define a
 * `primes` of its own. */
extern PRIMEPAIRS_API const int32_t primes[10];

/*
 * For each byte of the zero-terminated text, read as a signed 8-bit value,
 * stores that value times two different entries of primes, drawn with
 * rand(), which the caller must have seeded.  Sets *count to twice the
 * text's length and returns a calloc'd array of *count values that the
 * caller frees; the empty text gets an array of its own too.
 *
 * Returns a null pointer, with *count set to 0, only when the array cannot
 * be had: no memory, or a text longer than INT32_MAX / 2 bytes.
 */
PRIMEPAIRS_API int32_t *Tr4NsF0rm(const char *text, int32_t *count);

/*
 * Stores byte x first prime and byte x second prime for each of the length
 * bytes, in order, into values[0 .. 2*length), drawn exactly as Tr4NsF0rm
 * draws (rand(), the caller seeds).  Encoding a text in pieces gives the
 * same values as encoding it whole.  A zero byte gives two zeros, which the
 * decoders read back as the byte 0.  Allocates nothing.
 */
PRIMEPAIRS_API void primepairs_encode(const void *bytes, size_t length, int32_t *values);

/*
 * Writes each of the count values as printf("%d ") would into text, which
 * holds at least PRIMEPAIRS_FORMAT_MAX * count bytes, and returns the bytes
 * written.  Writes no terminating zero.  Allocates nothing.
 */
PRIMEPAIRS_API size_t primepairs_format(const int32_t *values, size_t count, char *text);

#ifdef __cplusplus
}
#endif

#endif
