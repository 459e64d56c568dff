/* What the JavaScript package adds to the library in its WebAssembly
 * module: the stream decoder's callbacks, which hand each piece and refusal
 * to the JavaScript side's imports, the allocation of the states, and the
 * seed search's gathering of what it finds (lines.cpp: the search of lines
 * that may be separate runs). */
#include <primepairs/decode.h>
#include <primepairs/random.h>
#include <primepairs/seeds.h>

#include <stdlib.h>

#define IMPORTED(name) __attribute__((import_module("env"), import_name(#name)))
#define EXPORTED(name) __attribute__((export_name(#name)))

/* The most of a line's text a decoder holds before giving it in pieces, as
 * primepairs-decode does. */
#define LINE_HOLD ((size_t)64 * 1024)
/* The seeds a search gives by default, as primepairs-decode --when lists
 * them. */
#define SEEDS_KEPT ((size_t)8)
/* Seeds searched at a call of find_seeds, between which the JavaScript side
 * hears of a cancel and tells its progress. */
#define SEARCH_PART ((uint32_t)1 << 22)

/* The constants above, which the JavaScript side reads once. */
EXPORTED(line_hold) size_t line_hold(void)
{
    return LINE_HOLD;
}
EXPORTED(seeds_kept) size_t seeds_kept(void)
{
    return SEEDS_KEPT;
}
EXPORTED(search_part) uint32_t search_part(void)
{
    return SEARCH_PART;
}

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

/* The seeds a search found, over the parts searched so far: how many in
 * all, and how many of them seeds holds, the first room at most.  Counts
 * are doubles, which hold every count of seeds exactly. */
struct found_seeds {
    uint32_t *seeds;
    size_t room;
    double *counts; /* how many were found, and how many kept */
};

static int on_seed(void *user, uint32_t seed)
{
    struct found_seeds *found = user;
    const size_t kept = (size_t)found->counts[1];
    if (kept < found->room) {
        found->seeds[kept] = seed;
        found->counts[1] = (double)(kept + 1);
    }
    found->counts[0] += 1;
    return 0;
}

/* Searches first to last, a part of a window, for the seeds that make the
 * count values: counts[0] seeds were found in the parts before it, and
 * seeds holds the first counts[1] of them, room at most.  The part's seeds
 * are counted, and kept after those while there is room.  Returns the
 * search's status. */
EXPORTED(find_seeds)
int find_seeds(const int32_t *values, size_t count, uint32_t first, uint32_t last, uint32_t *seeds, size_t room,
               double *counts)
{
    struct found_seeds found = {seeds, room, counts};
    return (int)primepairs_find_seeds(values, count, first, last, on_seed, &found);
}
