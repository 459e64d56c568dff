/* Which seeds make a value line, callable from C and C++.  A line's primes
 * come straight from glibc's generator, which primepairs seeds with the
 * clock in whole seconds: so a line shows the second it was made, and
 * anyone who finds that seed can make the line again.  The format hides
 * nothing: it is no encryption. */
#ifndef PRIMEPAIRS_SEEDS_H
#define PRIMEPAIRS_SEEDS_H

/* NOLINTBEGIN(modernize-deprecated-headers): read by C compilers too */
#include <stddef.h>
#include <stdint.h>
/* NOLINTEND(modernize-deprecated-headers) */

#include <primepairs/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A seed that makes the line; the return is 0 to go on, or nonzero to stop
 * the search. */
/* NOLINTNEXTLINE(modernize-use-using): a C header */
typedef int primepairs_seed_fn(void *user, uint32_t seed);

enum primepairs_search_status {
    PRIMEPAIRS_SEARCH_DONE = 0, /* the range was searched: each seed in it that makes the line was given */
    PRIMEPAIRS_SEARCH_STOPPED,  /* on_seed returned nonzero: the seeds after that one were not searched */
    PRIMEPAIRS_SEARCH_ANY_SEED, /* no pair but 0 0, or no pair at all: every seed makes the line */
    PRIMEPAIRS_SEARCH_BAD_LINE  /* an odd count, or a pair no byte makes: no seed makes the line */
};

/*
 * Finds each seed from first to last, both included, after which
 * srand(seed) and primepairs_encode would give the count values: the
 * pairs of a value line, in order, as primepairs_decode_pair reads them.
 * A pair 0 0 (the byte 0) shows no primes, so any draws match it, but its
 * draws are made all the same.  Calls on_seed(user, seed) for each seed
 * found, in increasing order; a line of a few bytes is made by many seeds,
 * and all of them are found.  Seeds 0 and 1 make the same lines, as glibc
 * takes seed 0 as 1.
 *
 * The range can be any part of the 2^32 seeds, so that a caller can search
 * the parts of a large one on threads of its own, or one after another to
 * show progress; first > last searches nothing.  ANY_SEED and BAD_LINE make
 * no call.  Keeps no state and allocates nothing: calls for different
 * lines, or different ranges, do not meet.  The time a call takes grows
 * with the range: some 5 s of one core for 2^30 seeds on a CPU with
 * AVX-512, twice that with AVX2, seven times that elsewhere, and more for
 * a line that starts with the byte 0, whose first draws show nothing.
 */
PRIMEPAIRS_API enum primepairs_search_status primepairs_find_seeds(const int32_t *values, size_t count, uint32_t first,
                                                                   uint32_t last, primepairs_seed_fn *on_seed,
                                                                   void *user);

#ifdef __cplusplus
}
#endif

#endif
