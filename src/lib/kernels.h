// The types of the functions a CPU path is made of (cpu_paths.h), and what
// their results hold: each instruction set has its own of each, or shares
// another's, and the plain ones are the reference.
#ifndef PRIMEPAIRS_KERNELS_H
#define PRIMEPAIRS_KERNELS_H

#include <cstddef>
#include <cstdint>

namespace primepairs_detail {

// The generator's words a batch at a time (generate.h).
using NextBatch = void (*)(std::uint32_t *words);

// The table index each word draws, and the flags of the draws that differ
// from the next (draw_index.h).
using DrawIndices = void (*)(const std::uint32_t *words, std::uint8_t *indices, std::size_t count);

// The pairs kept of 32 attempts (draw_index.h).
using KeepPairs = std::size_t (*)(const std::uint8_t *at, std::size_t flags, std::uint8_t *pairs);

// Bytes a vector path of the decoder needs before it from where it starts:
// it reads a block of 64.
inline constexpr std::ptrdiff_t vector_lookahead = 64;

// The most bytes of text a block gives: a pair takes 4 bytes at least.
inline constexpr std::size_t block_text_most = vector_lookahead / 4;

// The most lines a block ends, at one LF each.
inline constexpr std::size_t block_lines_most = vector_lookahead;

struct PairRun {
    const char *stop;  // the first byte not taken: where the first pair not taken starts
    std::size_t bytes; // the bytes of the pairs taken, written to text
};

struct LineRun {
    const char *stop;  // the start of the first line not taken
    std::size_t lines; // the lines taken
    // Line i's text ends text_ends[i] bytes into the text written, and the
    // next line starts next_starts[i] bytes from where the run started.
    std::uint8_t text_ends[block_lines_most];
    std::uint8_t next_starts[block_lines_most];
};

// The decoder's good pairs, and its short lines, many bytes at a time
// (pair_vector.h).
using TakePairs = PairRun (*)(const char *p, const char *end, char *text, std::size_t room);
using TakeLines = void (*)(const char *p, const char *end, char *text, std::size_t room, LineRun &run);

// The seed search's runs (seed_search.h).
struct SearchLine;
struct Found;
using SearchRun = bool (*)(const SearchLine &line, std::uint32_t first, std::uint32_t last, const Found &found);

} // namespace primepairs_detail

#endif
