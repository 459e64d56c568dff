/* A generator of the caller's own that draws exactly what glibc's rand()
 * draws after srand(seed), on every platform and with no lock or global
 * state, and the transform drawing from it; callable from C and C++. */
#ifndef PRIMEPAIRS_RANDOM_H
#define PRIMEPAIRS_RANDOM_H

/* NOLINTBEGIN(modernize-deprecated-headers): read by C compilers too */
#include <stddef.h>
#include <stdint.h>
/* NOLINTEND(modernize-deprecated-headers) */

#include <primepairs/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Values drawn ahead at a time. */
#define PRIMEPAIRS_RANDOM_BATCH 128

/*
 * The generator: the additive feedback generator of random(3) with 31
 * words, as glibc's srand() seeds it and rand() draws from it.  A caller
 * declares one (on the stack, say), seeds it with primepairs_random_seed,
 * and passes it to the functions below.  One state per thread; states share
 * nothing, so threads do not meet.
 *
 * Its size (896 bytes) and alignment (4) are part of the ABI of
 * libprimepairs.so.1 and stay as they are while the SONAME does: callers
 * allocate it.  Its fields are the library's alone, to read and write
 * through the functions below only: a later release may give the bytes
 * after the 31 words of state another use (a larger or smaller batch, say)
 * within the same size, and that breaks no caller.  So a state serves the
 * process that seeded it: it is not for saving or sending elsewhere.
 */
struct primepairs_random {
    uint32_t words[31 + PRIMEPAIRS_RANDOM_BATCH]; /* the last 31 words, then a batch drawn ahead */
    uint8_t indices[2 * PRIMEPAIRS_RANDOM_BATCH]; /* the table index each word of the batch draws, then
                                                     whether each differs from the next word's */
    uint32_t next;                                /* the batch's next unused word, from 31 */
};

/* Seeds the state as srand(seed) seeds glibc's rand(): seed 0 is taken as
 * 1, so the two give the same sequence. */
PRIMEPAIRS_API void primepairs_random_seed(struct primepairs_random *random, uint32_t seed);

/* The next value, 0 to 2147483647: the one rand() would return next. */
PRIMEPAIRS_API int32_t primepairs_random_next(struct primepairs_random *random);

/* Seeds the state as primepairs_random_seed(random, seed) does and moves it
 * on past draws values, as that many calls of primepairs_random_next
 * would, in time that grows as the logarithm of draws: a few microseconds
 * for any draws up to 2^64 - 1.  The values drawn from there are the same
 * either way; the state is as seeding leaves it, its next draw making a
 * batch. */
PRIMEPAIRS_API void primepairs_random_seek(struct primepairs_random *random, uint32_t seed, uint64_t draws);

/* Moves the state on past the draws primepairs_encode_random would make
 * for length bytes, writing nothing, in a fraction of the time.  A copy of
 * a state (an assignment) is a state of its own that draws on from there:
 * so one thread may hand the bytes ahead, and a copy of the state, to
 * another, skip them, and draw on for the bytes after them. */
PRIMEPAIRS_API void primepairs_random_skip(struct primepairs_random *random, size_t length);

/* The pairs primepairs_encode_random would draw for count bytes, kept:
 * for each byte, the index in primes of its first prime plus 16 times the
 * index of its second, into pairs[0 .. count).  Moves the state on past
 * them, as primepairs_random_skip does.  With primepairs_format_lines, one
 * thread may draw for the bytes ahead while others write their text. */
PRIMEPAIRS_API void primepairs_random_pairs(struct primepairs_random *random, size_t count, uint8_t *pairs);

/* Makes attempts attempts of the transform's draw, two values each,
 * whatever they draw: an attempt whose two indices in primes differ is
 * kept, as a byte's pair, and one whose two are equal is not.  Writes the
 * pair of each attempt kept, the index of its first prime plus 16 times
 * the index of its second, into pairs, in order, and returns how many were
 * kept.  pairs holds at least attempts bytes, and nothing is written past
 * pairs[attempts - 1]; the bytes past the pairs kept are unspecified.
 * Moves the state on past the 2 * attempts values drawn, from wherever
 * it is: after an odd count of draws too, each attempt is the next two
 * values.  So threads may draw one sequence's pairs in blocks of
 * attempts: for blocks of A attempts, thread b seeks with
 * primepairs_random_seek to 2 * A * b draws and makes A attempts, and the
 * pairs kept of blocks 0, 1, 2, ... one after another are those
 * primepairs_random_pairs draws after primepairs_random_seed(seed). */
PRIMEPAIRS_API size_t primepairs_random_attempts(struct primepairs_random *random, size_t attempts, uint8_t *pairs);

/* As primepairs_encode, drawing from random instead of rand(): for each of
 * the length bytes, byte x first prime and byte x second prime into
 * values[0 .. 2*length).  Encoding in pieces gives the values of encoding
 * whole.  Allocates nothing. */
PRIMEPAIRS_API void primepairs_encode_random(struct primepairs_random *random, const void *bytes, size_t length,
                                             int32_t *values);

/* The most primepairs_encode_text writes for length bytes: each byte's two
 * fields take at most 12 bytes, and 4 more give its stores room. */
#define PRIMEPAIRS_ENCODE_TEXT_MAX(length) (12 * (size_t)(length) + 4)

/* Draws as primepairs_encode_random does, and writes the values as
 * primepairs_format would into text, which holds at least
 * PRIMEPAIRS_ENCODE_TEXT_MAX(length) bytes; returns the bytes of text
 * written, with no terminating zero.  Allocates nothing. */
PRIMEPAIRS_API size_t primepairs_encode_text(struct primepairs_random *random, const void *bytes, size_t length,
                                             char *text);

/* As primepairs_encode_text, for bytes of many lines, each ended by the
 * byte delimiter (converted to unsigned char), which draws nothing and
 * becomes a newline: each line's fields, then "\n" if it was ended.  The
 * text of many lines at one call, as primepairs-encode writes it;
 * PRIMEPAIRS_ENCODE_TEXT_MAX(length) still bounds what it writes. */
PRIMEPAIRS_API size_t primepairs_encode_lines(struct primepairs_random *random, const void *bytes, size_t length,
                                              int delimiter, char *text);

/* As primepairs_encode_lines, its draws made already: each byte that is
 * not the delimiter takes the next of pairs, as primepairs_random_pairs
 * gives them, in order, where primepairs_encode_lines would draw.  So
 * drawing the pairs of bytes, then formatting them, writes what encoding
 * them writes.  (An index of 10 to 15 in a pair is no prime: its field is
 * left out.)  Reads one pair for each byte that is not the delimiter. */
PRIMEPAIRS_API size_t primepairs_format_lines(const void *bytes, size_t length, int delimiter, const uint8_t *pairs,
                                              char *text);

#ifdef __cplusplus
}
#endif

#endif
