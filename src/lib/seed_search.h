// The search for the seeds that make a line.  After srand(s), glibc's
// generator starts from 31 words, r[0] = s and r[j] = a * 16807^j modulo
// m = 2^31 - 1 (a being s modulo m as glibc reduces it), and every value
// it draws is a fixed sum of those words times weights, modulo 2^32.  So a
// seed's first draws cost a weighted sum each, and the words of seed s + 1
// follow from those of s by one addition modulo m each.  One function per
// instruction set searches a run of seeds; each filters seeds on their
// first four draws and checks those that pass the one full way, so all of
// them find the same seeds.
#ifndef PRIMEPAIRS_SEED_SEARCH_H
#define PRIMEPAIRS_SEED_SEARCH_H

#include "generator.h"
#include "kernels.h"
#include "prime_table.h"

#include <primepairs/seeds.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace primepairs_detail {

inline constexpr std::uint32_t modulus = generator_modulus;
inline constexpr std::size_t start_words = generator_lag;

// Draws with weights of their own: a seed that matches more is checked by
// drawing from the generator.
inline constexpr std::size_t weighted_draws = 64;

// Draw k after srand is r[344 + k] >> 1.
inline constexpr std::size_t first_kept = generator_first_kept;

using WordWeights = std::array<std::uint32_t, start_words>;

// The weights of r[i] for i up to first_kept + weighted_draws, as sums of
// the start words; r[31 .. 33] repeat r[0 .. 2], then r[i] = r[i - 31] +
// r[i - 3].
struct DrawWeights {
    std::array<WordWeights, weighted_draws> rows;
};

constexpr DrawWeights make_draw_weights()
{
    constexpr std::size_t words = first_kept + weighted_draws;
    std::array<WordWeights, words> r{};
    for (std::size_t i = 0; i < words; ++i) {
        if (i < start_words) {
            r[i][i] = 1;
        } else if (i < start_words + 3) {
            r[i] = r[i - start_words];
        } else {
            for (std::size_t j = 0; j < start_words; ++j) {
                r[i][j] = r[i - start_words][j] + r[i - 3][j];
            }
        }
    }
    DrawWeights weights{};
    for (std::size_t k = 0; k < weighted_draws; ++k) {
        weights.rows[k] = r[first_kept + k];
    }
    return weights;
}

inline constexpr DrawWeights draw_weights = make_draw_weights();

// 16807^j modulo m: what seed s + 1 adds to each start word of seed s.
constexpr WordWeights make_steps()
{
    WordWeights steps{};
    std::uint64_t power = 1;
    for (std::size_t j = 0; j < start_words; ++j) {
        steps[j] = static_cast<std::uint32_t>(power);
        power = power * generator_multiplier % modulus;
    }
    return steps;
}

inline constexpr WordWeights word_steps = make_steps();

// The start words of a seed, as glibc's srand makes them.
void start_words_of(std::uint32_t seed, std::uint32_t *words);

// The table index draw k gives, from the start words.
inline unsigned weighted_index(const std::uint32_t *words, std::size_t k)
{
    std::uint32_t sum = 0;
    for (std::size_t j = 0; j < start_words; ++j) {
        sum += draw_weights.rows[k][j] * words[j];
    }
    return (sum >> 1U) % 10U;
}

// A byte's pair as the search reads it: the table indices of its primes,
// or any_prime twice for the byte 0.
inline constexpr std::uint8_t any_prime = 10;

// Pairs read ahead of the search; a line's later pairs are read when a
// seed gets that far.
inline constexpr std::size_t read_ahead = 64;

// The filter's table: one bit for each four first draws i0 + 10 i1 + 100 i2
// + 1000 i3, set unless those four alone show that the seed does not
// make the line.
inline constexpr std::size_t filter_cases = 10000;

struct ManyLines;

struct SearchLine {
    alignas(64) std::array<std::uint32_t, filter_cases / 32 + 1> filter;
    // Set for the two first draws i0 + 10 i1 where some two after them pass.
    std::array<bool, 100> first_two;
    std::array<std::uint8_t, read_ahead> firsts;
    std::array<std::uint8_t, read_ahead> seconds;
    const std::int32_t *values;
    std::size_t pairs;
    std::size_t read; // pairs in firsts and seconds
    // Where the search is of many lines: what a seed that passes the
    // filter is checked against in place of this line.
    const ManyLines *many;
};

// A byte's pair as the search reads it: its primes' indices in the table.
struct PairIndices {
    std::uint8_t first;
    std::uint8_t second;
};

// Pair i of a line read good already.
PairIndices pair_indices(const std::int32_t *values, std::size_t i);

// Reads the line for the search: false when a pair is no byte's.  Sets
// any_seed when the line has no pair but 0 0.
bool read_line(const std::int32_t *values, std::size_t count, SearchLine &line, bool &any_seed);

inline bool filter_passes(const SearchLine &line, unsigned draws)
{
    return ((line.filter[draws / 32] >> (draws % 32)) & 1U) != 0;
}

// Whether seed, whose start words are words, makes the line; its first
// four draws, as the filter reads them, are given when known.
inline constexpr std::uint32_t draws_unknown = UINT32_MAX;
bool makes_line(const SearchLine &line, std::uint32_t seed, const std::uint32_t *words,
                std::uint32_t first_draws = draws_unknown);

// Where the found seeds go.
struct Found {
    primepairs_seed_fn *on_seed;
    void *user;
};

// Checks a seed that passed the filter the full way, against the line or
// the lines of line.many, and gives it to found, or to the lines' own
// calls, when it makes one: false when a call stopped the search.
bool check_seed(const SearchLine &line, std::uint32_t seed, const std::uint32_t *words, std::uint32_t first_draws,
                const Found &found);

// The many lines' index, in the work of their searches.  A line's first
// three pairs as table indices, first times 10 plus second (0 to 99), make
// its key, pair i weighted 100^i; the places where a line shows no primes
// (the byte 0, or past its end) are left out, and the set of places left
// is the line's group.  Each group has a bit for each key of its lines,
// and one for each key's first two places alone.
inline constexpr std::size_t key_pairs = 3;
inline constexpr std::size_t line_groups = std::size_t{1} << key_pairs;
inline constexpr std::uint32_t key_cases = 100 * 100 * 100;
inline constexpr std::size_t key_words = key_cases / 32;
inline constexpr std::uint32_t prefix_cases = 100 * 100;
inline constexpr std::size_t prefix_words = prefix_cases / 32 + 1;

struct LineEntry {
    std::uint32_t key;
    std::uint32_t line;
};

struct LineIndex {
    const primepairs_search_line *lines;
    std::array<std::size_t, line_groups + 1> at; // where each group's entries start
    // The four first draws' filter and its first two, for every line.
    std::array<std::uint32_t, filter_cases / 32 + 1> filter;
    std::array<bool, 100> first_two;
    // Whether every line that shows primes in its three first pairs shows
    // them in its fourth too: then its pairs 2 to 4 make a second key.
    bool fourth_shown;
    // Then in the work: each group's key bits, their prefixes' bits, the
    // second keys' bits, and the lines' entries, by group, then key.
};

inline const std::uint32_t *key_bits_of(const LineIndex &index, std::size_t group)
{
    return reinterpret_cast<const std::uint32_t *>(&index + 1) + group * key_words;
}

inline const std::uint32_t *prefix_bits_of(const LineIndex &index, std::size_t group)
{
    return reinterpret_cast<const std::uint32_t *>(&index + 1) + line_groups * key_words + group * prefix_words;
}

inline const std::uint32_t *second_key_bits_of(const LineIndex &index)
{
    return reinterpret_cast<const std::uint32_t *>(&index + 1) + line_groups * (key_words + prefix_words);
}

inline const LineEntry *entries_of(const LineIndex &index)
{
    return reinterpret_cast<const LineEntry *>(reinterpret_cast<const std::uint32_t *>(&index + 1) +
                                               line_groups * (key_words + prefix_words) + key_words);
}

// A search of the many lines: their index, and where the seeds go.
struct ManyLines {
    const LineIndex *index;
    primepairs_line_seed_fn *on_seed;
    void *user;
};

// The same for many lines.
bool check_lines(const ManyLines &many, std::uint32_t seed, const std::uint32_t *words, std::uint32_t first_draws);

// Checks the lanes marked in passed against the many lines, as check_lanes
// does, where each lane's first known_attempts attempts are known: attempt
// a of lane l at attempts[a * lanes + l], its first draw's index in the
// high 16 bits, its second's in the low.
inline constexpr std::size_t known_attempts = 5;
bool check_lines_lanes(const ManyLines &many, std::uint32_t first, std::uint32_t passed, std::uint32_t lanes,
                       const std::uint32_t *words, const std::uint32_t *attempts);

// Searches first to last, seeds whose start words follow one from another
// (neither 0 nor both sides of 2^31), calling found for each seed that
// makes the line; false when a call stopped it.
bool search_run_plain(const SearchLine &line, std::uint32_t first, std::uint32_t last, const Found &found);
bool search_run_avx2(const SearchLine &line, std::uint32_t first, std::uint32_t last, const Found &found);
bool search_run_avx512(const SearchLine &line, std::uint32_t first, std::uint32_t last, const Found &found);
bool search_run_simd128(const SearchLine &line, std::uint32_t first, std::uint32_t last, const Found &found);

// What the vector paths share: the seeds of a run in lanes, each lane
// `lanes` seeds past the one before it, and the four first draws of each
// kept as weighted sums that the steps of the start words correct.
inline constexpr std::size_t filter_draws = 4;

struct LaneSteps {
    // What a step adds to each start word, modulo m.
    std::array<std::uint32_t, start_words> word;
    // What a step adds to each draw's sum when no word wraps past m...
    std::array<std::uint32_t, filter_draws> sum;
    // ...and what it takes away for each word that does.
    std::array<WordWeights, filter_draws> wrap;
};

LaneSteps lane_steps(std::uint32_t lanes);

// The start words of the seeds first to first + lanes - 1 but the first,
// the seed itself, word j of lane l at words[j * lanes + l], and their
// first draws' sums, draw t of lane l at sums[t * lanes + l].
void start_lanes(std::uint32_t first, std::uint32_t lanes, std::uint32_t *words, std::uint32_t *sums);

// Checks the lanes marked in passed the full way, in order; their seeds
// start at first, their words as start_lanes lays them out, and their first
// four draws as the filter reads them are draws[l].  False when a call
// stopped the search.
bool check_lanes(const SearchLine &line, std::uint32_t first, std::uint32_t passed, std::uint32_t lanes,
                 const std::uint32_t *words, const std::uint32_t *draws, const Found &found);

// Searches first to last for a line read already, by the given way of
// searching a run: DONE or STOPPED.
primepairs_search_status search_range(SearchRun run, const SearchLine &line, std::uint32_t first, std::uint32_t last,
                                      const Found &found);

// The search, by the given way of searching a run.
primepairs_search_status find_seeds_by(SearchRun run, const std::int32_t *values, std::size_t count,
                                       std::uint32_t first, std::uint32_t last, const Found &found);

// Reads the lines into work, their index, setting each line's status.
void read_lines(const primepairs_search_line *lines, std::size_t line_count, primepairs_search_status *statuses,
                void *work);

// The search of many lines read into work, by the given way of searching
// a run.
primepairs_search_status find_seeds_lines_by(SearchRun run, const void *work, std::uint32_t first, std::uint32_t last,
                                             primepairs_line_seed_fn *on_seed, void *user);

// How many of the filter_cases four first draws the union of the lines'
// filters passes: some 100 + 21 a line for a few lines of random seeds.
unsigned filter_passing(const LineIndex &index);

// Below as many passing, a vector path searches many lines with the
// one-line search's loop, checking each seed that passes one at a time; at
// or above, with a key of more draws for every seed.  Measured where the
// two cost the same: between two and three lines of random seeds with
// AVX-512, six and eight with AVX2.
inline constexpr unsigned few_lines_avx512 = 150;
inline constexpr unsigned few_lines_avx2 = 250;

bool search_lines_run_avx2(const SearchLine &line, std::uint32_t first, std::uint32_t last, const Found &found);
bool search_lines_run_avx512(const SearchLine &line, std::uint32_t first, std::uint32_t last, const Found &found);

// A line that starts with bytes 0, searched by walking each seed's first
// attempts, where few enough of them tell its first pairs that show primes.
bool zeros_walk_fits(const SearchLine &line);
bool search_zeros_run_avx512(const SearchLine &line, std::uint32_t first, std::uint32_t last, const Found &found);

} // namespace primepairs_detail

#endif
