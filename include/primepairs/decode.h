/* Reading value lines back into their texts, callable from C and C++: one
 * pair at a time, or a whole stream of lines fed in pieces of any size. */
#ifndef PRIMEPAIRS_DECODE_H
#define PRIMEPAIRS_DECODE_H

/* NOLINTBEGIN(modernize-deprecated-headers): read by C compilers too */
#include <stddef.h>
#include <stdint.h>
/* NOLINTEND(modernize-deprecated-headers) */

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

/*
 * The stream decoder: value lines in, texts and refusals out, through two
 * callbacks.  Bytes are fed in pieces of any size, one at a time included;
 * any split of a stream gives the same calls as feeding it whole.  A line
 * ends at LF; a CR just before the LF is dropped; the last line may lack
 * its LF.  Each line gives exactly one call: its text, or its refusal.
 * A decoder keeps no global state and does no I/O: decoders in different
 * threads do not meet.  Memory grows with the longest line's text only.
 */
struct primepairs_decoder; /* opaque */

/* A good line's text, without its newline; return 0 to go on, nonzero to stop. */
typedef int primepairs_text_fn(void *user, const char *text, size_t length);

/* A refused line: its number, from 1, and why, e.g.
 * "column 9: unexpected character 'a'" or "pair 1 (72 144): 72 / 72 = 1 is
 * not a prime of the table"; return 0 to go on, nonzero to stop. */
typedef int primepairs_refusal_fn(void *user, uint64_t line, const char *reason);

enum primepairs_feed_status {
    PRIMEPAIRS_FEED_OK = 0,
    PRIMEPAIRS_FEED_STOPPED,  /* a callback returned nonzero */
    PRIMEPAIRS_FEED_NO_MEMORY /* a line's text could not grow */
};

/* A decoder that calls on_text and on_refusal with user; a null pointer
 * when there is no memory for it. */
struct primepairs_decoder *primepairs_decoder_new(primepairs_text_fn *on_text, primepairs_refusal_fn *on_refusal,
                                                  void *user);

/* Reads size bytes at data, calling back for every line they end.  After a
 * stop or PRIMEPAIRS_FEED_NO_MEMORY, feeding does nothing and returns the
 * same status until primepairs_decoder_finish. */
enum primepairs_feed_status primepairs_decoder_feed(struct primepairs_decoder *decoder, const void *data, size_t size);

/* Ends the stream: a last line without its LF is judged here.  Then readies
 * the decoder for a new stream, whose lines count from 1 again, whatever the
 * status returned. */
enum primepairs_feed_status primepairs_decoder_finish(struct primepairs_decoder *decoder);

/* Frees the decoder; a null pointer is taken and ignored. */
void primepairs_decoder_free(struct primepairs_decoder *decoder);

#ifdef __cplusplus
}
#endif

#endif
