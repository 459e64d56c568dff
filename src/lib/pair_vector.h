// Good pairs read many bytes at a time, for the stream decoder's common
// lines: numbers of one to four digits, an optional minus sign, single
// spaces.  One function per instruction set, each in a file of its own
// (pair_blocks.h holds what they share), defined on x86-64 alone; the
// decoder's scalar fast path and its scan stay the reference, and take over
// wherever these stop.
#ifndef PRIMEPAIRS_PAIR_VECTOR_H
#define PRIMEPAIRS_PAIR_VECTOR_H

#include <cstddef>
#include <cstdint>

namespace primepairs_detail {

enum class DecodePath : unsigned char {
    scalar,
    avx2,
    avx512, // AVX-512 with VBMI2 and VPOPCNTDQ (cpu.h)
};

// Which the decoder takes is chosen in cpu_paths.h, with the figures that
// chose it.

// Bytes a vector path needs before it from where it starts: it reads a
// block of 64.
inline constexpr std::ptrdiff_t vector_lookahead = 64;

struct PairRun {
    const char *stop;  // the first byte not taken: where the first pair not taken starts
    std::size_t bytes; // the bytes of the pairs taken, written to text
};

// From p, the start of a pair (no number pending), takes whole good pairs,
// each a number, one space, a number and one space, decoded by the look-up,
// as the scalar fast path would take them, and writes their bytes to text.
// Stops before the first pair it cannot take so (the last of a line among
// them), when fewer than vector_lookahead bytes are left, or when fewer
// than 16 bytes of room, what a block of 64 can give, are left.  Only where
// the CPU has the instructions.
PairRun take_pairs_avx2(const char *p, const char *end, char *text, std::size_t room);
PairRun take_pairs_avx512(const char *p, const char *end, char *text, std::size_t room);

using TakePairs = PairRun (*)(const char *p, const char *end, char *text, std::size_t room);

// The most bytes of text a block gives: a pair takes 4 bytes at least.
inline constexpr std::size_t block_text_most = vector_lookahead / 4;

// The most lines a block ends, at one LF each.
inline constexpr std::size_t block_lines_most = vector_lookahead;

struct LineRun {
    const char *stop;  // the start of the first line not taken
    std::size_t lines; // the lines taken
    // Line i's text ends text_ends[i] bytes into the text written, and the
    // next line starts next_starts[i] bytes from where the run started.
    std::uint8_t text_ends[block_lines_most];
    std::uint8_t next_starts[block_lines_most];
};

// From p, where a line starts, takes the whole lines that end at a LF
// within the next vector_lookahead bytes and are good in the common shape:
// pairs as take_pairs takes them, one space after each number but the last,
// whose space is optional, and nothing else before the LF.  Writes their
// bytes to text, one line after another.  Stops before the first line it
// cannot take so; takes none when fewer than vector_lookahead bytes are
// left, or fewer than block_text_most bytes of room.  Only where the CPU
// has the instructions.  The AVX-512 path takes short lines so too: on the
// Intel Xeon, with an AVX-512 block reader 5 M lines of one byte took 4%
// more time (61.5 against 58.9 ms), and with a block's pairs decoded at
// once as take_pairs_avx512 does 11% more.
void take_lines_avx2(const char *p, const char *end, char *text, std::size_t room, LineRun &run);

using TakeLines = void (*)(const char *p, const char *end, char *text, std::size_t room, LineRun &run);

} // namespace primepairs_detail

#endif
