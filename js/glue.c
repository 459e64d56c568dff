/* What the JavaScript package adds to the library in its WebAssembly
 * module: the stream decoder's callbacks, which hand each piece and refusal
 * to the JavaScript side's imports, and the allocation of the states. */
#include <primepairs/decode.h>
#include <primepairs/random.h>

#include <stdlib.h>

#define IMPORTED(name) __attribute__((import_module("env"), import_name(#name)))
#define EXPORTED(name) __attribute__((export_name(#name)))

/* The JavaScript side: user tells it which decoder calls.  A line number is
 * passed as a double, which holds it exactly up to 2^53. */
IMPORTED(on_piece) int js_on_piece(int user, const char *text, size_t length, int end);
IMPORTED(on_refusal) int js_on_refusal(int user, double line, const char *reason);

static int on_piece(void *user, const char *text, size_t length, enum primepairs_piece_end end)
{
    return js_on_piece((int)(size_t)user, text, length, (int)end);
}

static int on_refusal(void *user, uint64_t line, const char *reason)
{
    return js_on_refusal((int)(size_t)user, (double)line, reason);
}

/* A decoder that gives pieces of at most hold bytes, calling back with
 * user; a null pointer when there is no memory. */
EXPORTED(decoder_new) struct primepairs_decoder *decoder_new(int user, size_t hold)
{
    return primepairs_decoder_new_pieces(on_piece, on_refusal, (void *)(size_t)user, hold);
}

/* A seeded generator, or a null pointer when there is no memory. */
EXPORTED(random_new) struct primepairs_random *random_new(uint32_t seed)
{
    struct primepairs_random *random = malloc(sizeof *random);
    if (random != NULL) {
        primepairs_random_seed(random, seed);
    }
    return random;
}
