/* Reading value lines back into their texts, callable from C and C++: one
 * pair at a time, or a whole stream of lines fed in pieces of any size. */
#ifndef PRIMEPAIRS_DECODE_H
#define PRIMEPAIRS_DECODE_H

/* NOLINTBEGIN(modernize-deprecated-headers): read by C compilers too */
#include <stddef.h>
#include <stdint.h>
/* NOLINTEND(modernize-deprecated-headers) */

#include <primepairs/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Why a pair is no byte times two different entries of primes. */
enum primepairs_pair_status {
    PRIMEPAIRS_PAIR_OK = 0,
    PRIMEPAIRS_PAIR_ZERO,              /* one number is 0, the other not */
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
 * Decodes one pair of the value line.  The pair 0 0 is the byte 0 (both
 * primes 0: not worked out).  Any other pair is good when both numbers are
 * nonzero and of one sign, their common factor byte (the sign times
 * their greatest common divisor) lies in -128..127, and the quotients
 * |first| / |byte| and |second| / |byte| are entries of primes; those two
 * then differ, since the factor is the greatest.  Fills in *pair as far as
 * it got and returns PRIMEPAIRS_PAIR_OK or the first rule the pair breaks,
 * in the order of the enumeration.  Every int32_t pair is taken, INT32_MIN
 * too.  Allocates nothing.
 */
PRIMEPAIRS_API enum primepairs_pair_status primepairs_decode_pair(int32_t first, int32_t second,
                                                                  struct primepairs_pair *pair);

/* The pair status in words, e.g. "the numbers differ in sign"; a static
 * string, "unknown pair status" for a value outside the enumeration. */
PRIMEPAIRS_API const char *primepairs_pair_status_text(enum primepairs_pair_status status);

/*
 * The stream decoder: value lines in, texts and refusals out, through
 * callbacks.  Bytes are fed in pieces of any size, one at a time included;
 * any split of a stream gives the same calls as feeding it whole.  A line
 * ends at LF; a CR just before the LF, or just before the end of a last
 * line without LF, is dropped.  A decoder keeps no global state and does no
 * I/O: decoders in different threads do not meet.
 *
 * Each line gives its text or its refusal.  A decoder made by
 * primepairs_decoder_new, or by primepairs_decoder_new_pieces with the
 * bound PRIMEPAIRS_HOLD_ALL, holds a line's whole text and gives it in one
 * call, so memory grows with the longest line's text.  With a smaller bound,
 * memory stays flat: once a line's text outgrows the bound, the text held
 * so far is given as a piece marked PRIMEPAIRS_PIECE_MORE, and the rest of
 * the line follows in more pieces; such a line may still be refused after
 * some of its text has been given.  A line whose text fits the bound gives
 * exactly one call, as with no bound.
 *
 * For every callback: text is not NUL-terminated and is valid only during
 * the call; the return is 0 to go on, or nonzero to stop the decoder, which
 * then takes nothing until primepairs_decoder_finish or
 * primepairs_decoder_reset.  A null callback means "not interested": the
 * calls it would get are not made.  A callback must not feed, finish, reset
 * or free its own decoder.
 */
struct primepairs_decoder; /* opaque */

/* A good line's text, without its newline. */
/* NOLINTNEXTLINE(modernize-use-using): a C header */
typedef int primepairs_text_fn(void *user, const char *text, size_t length);

/* A refused line: its number, from 1, and why, e.g.
 * "column 9: unexpected character 'a'" or "pair 1 (72 144): 72 / 72 = 1 is
 * not a prime of the table".  A refusal that comes after some of the
 * line's text was given as pieces always starts with the column at fault:
 * "column 70001: pair 7000 (72 144): ...". */
/* NOLINTNEXTLINE(modernize-use-using): a C header */
typedef int primepairs_refusal_fn(void *user, uint64_t line, const char *reason);

/* How a piece of a line's text ends. */
enum primepairs_piece_end {
    PRIMEPAIRS_PIECE_MORE = 0,  /* more of the line follows */
    PRIMEPAIRS_PIECE_LINE_END,  /* the line is good and ended with its LF */
    PRIMEPAIRS_PIECE_STREAM_END /* the line is good and the stream ended before any LF: the last line */
};

/* A piece of a line's text: all of it, or, past the bound, the next part;
 * length is at most the bound, and 0 only for an empty line. */
/* NOLINTNEXTLINE(modernize-use-using): a C header */
typedef int primepairs_piece_fn(void *user, const char *text, size_t length, enum primepairs_piece_end end);

/* The bound of primepairs_decoder_new_pieces that holds a line's whole text. */
#define PRIMEPAIRS_HOLD_ALL SIZE_MAX

enum primepairs_feed_status {
    PRIMEPAIRS_FEED_OK = 0,
    PRIMEPAIRS_FEED_STOPPED,  /* a callback returned nonzero */
    PRIMEPAIRS_FEED_NO_MEMORY /* a line's text could not grow */
};

/* A decoder that calls on_text and on_refusal with user; a null pointer
 * when there is no memory for it.  It tells no line's end: use
 * primepairs_decoder_new_pieces with PRIMEPAIRS_HOLD_ALL for that. */
PRIMEPAIRS_API struct primepairs_decoder *primepairs_decoder_new(primepairs_text_fn *on_text,
                                                                 primepairs_refusal_fn *on_refusal, void *user);

/* A decoder that gives texts to on_piece, holding at most hold bytes of a
 * line's text (1 at the least; 0 is taken as 1), and refusals to
 * on_refusal; a null pointer when there is no memory for it. */
PRIMEPAIRS_API struct primepairs_decoder *primepairs_decoder_new_pieces(primepairs_piece_fn *on_piece,
                                                                        primepairs_refusal_fn *on_refusal, void *user,
                                                                        size_t hold);

/* Reads size bytes at data, calling back for every line they end, and for
 * pieces of a line that outgrows the bound.  After a stop or
 * PRIMEPAIRS_FEED_NO_MEMORY, feeding does nothing and returns the same
 * status until primepairs_decoder_finish or primepairs_decoder_reset. */
PRIMEPAIRS_API enum primepairs_feed_status primepairs_decoder_feed(struct primepairs_decoder *decoder, const void *data,
                                                                   size_t size);

/* Ends the stream: a last line without its LF is judged here.  Then readies
 * the decoder for a new stream, whose lines count from 1 again, whatever the
 * status returned. */
PRIMEPAIRS_API enum primepairs_feed_status primepairs_decoder_finish(struct primepairs_decoder *decoder);

/* Drops the line in progress without a call, clears a stop, and readies the
 * decoder for a new stream, whose lines count from 1 again: for a stream
 * that broke off. */
PRIMEPAIRS_API void primepairs_decoder_reset(struct primepairs_decoder *decoder);

/* Frees the decoder; a null pointer is taken and ignored. */
PRIMEPAIRS_API void primepairs_decoder_free(struct primepairs_decoder *decoder);

#ifdef __cplusplus
}
#endif

#endif
