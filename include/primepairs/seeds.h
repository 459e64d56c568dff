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

/* A line of a search of many: its count values, as primepairs_find_seeds
 * takes them. */
struct primepairs_search_line {
    const int32_t *values;
    size_t count;
};

/* A seed that makes line number line (from 0) of a search of many; the
 * return is 0 to go on, or nonzero to stop the search. */
/* NOLINTNEXTLINE(modernize-use-using): a C header */
typedef int primepairs_line_seed_fn(void *user, size_t line, uint32_t seed);

/* The bytes of work that line_count lines are read into for their search:
 * sizeof a small header, 1,135,016 bytes of tables, and 8 bytes a line.  A
 * caller with more lines than it cares to hold work for gives them in
 * batches of a size it chooses. */
PRIMEPAIRS_API size_t primepairs_search_lines_work(size_t line_count);

/*
 * Reads line_count lines (at most UINT32_MAX) into work, which is aligned
 * for a uint64_t and holds at least primepairs_search_lines_work(line_count)
 * bytes, for primepairs_find_seeds_lines.  Sets statuses[i] to what
 * primepairs_find_seeds would return for line i alone where that is
 * ANY_SEED or BAD_LINE (the line is not searched), and to DONE otherwise.
 * The work points at lines and at their values, which stay as they are
 * while it is searched.  Allocates nothing.
 */
PRIMEPAIRS_API void primepairs_search_lines_read(const struct primepairs_search_line *lines, size_t line_count,
                                                 enum primepairs_search_status *statuses, void *work);

/*
 * As primepairs_find_seeds for each line read into work, in one pass over
 * the seeds first to last: a seed's first draws are held against every
 * line at once, and only a seed that some line starts with is checked the
 * full way against that line.  Calls on_seed(user, i, seed) for each seed
 * that makes line i, the same seeds primepairs_find_seeds finds for it, in
 * increasing order of the seeds (the lines one seed makes, in any order).
 * Returns DONE, or STOPPED when a call returned nonzero, whereupon the
 * seeds after that one were not searched, for any line.
 *
 * The search only reads work: threads may search parts of the seeds at
 * once with the same work, as with primepairs_find_seeds.  Keeps no state
 * and allocates nothing.  The time a call takes grows with the range, and
 * much less with the lines: some 1.2 times a search of one line's for a
 * thousand lines, and 1.6 times for ten thousand, on a CPU with AVX-512 or
 * AVX2.  A line that starts with three bytes 0 or more is checked the full
 * way at every seed, and costs as a search of its own does.
 */
PRIMEPAIRS_API enum primepairs_search_status primepairs_find_seeds_lines(const void *work, uint32_t first,
                                                                         uint32_t last,
                                                                         primepairs_line_seed_fn *on_seed, void *user);

#ifdef __cplusplus
}
#endif

#endif
