// Good pairs read many bytes at a time, for the stream decoder's common
// lines: numbers of one to four digits, an optional minus sign, single
// spaces.  One function per instruction set, each in a file of its own
// (x86/pair_blocks.h holds what they share), defined on x86-64 alone; the
// decoder's scalar fast path and its scan stay the reference, and take over
// wherever these stop.
#ifndef PRIMEPAIRS_PAIR_VECTOR_H
#define PRIMEPAIRS_PAIR_VECTOR_H

#include "kernels.h"

#include <cstddef>

namespace primepairs_detail {

// Which the decoder takes is chosen in cpu_paths.cpp.

// From p, the start of a pair (no number pending), takes whole good pairs,
// each a number, one space, a number and one space, decoded by the look-up,
// as the scalar fast path would take them, and writes their bytes to text.
// Stops before the first pair it cannot take so (the last of a line among
// them), when fewer than vector_lookahead bytes are left, or when fewer
// than 16 bytes of room, what a block of 64 can give, are left.  Only where
// the CPU has the instructions.
PairRun take_pairs_avx2(const char *p, const char *end, char *text, std::size_t room);
PairRun take_pairs_avx512(const char *p, const char *end, char *text, std::size_t room);

// From p, where a line starts, takes the whole lines that end at a LF
// within the next vector_lookahead bytes and are good in the common shape:
// pairs as take_pairs takes them, one space after each number but the last,
// whose space is optional, and nothing else before the LF.  Writes their
// bytes to text, one line after another.  Stops before the first line it
// cannot take so; takes none when fewer than vector_lookahead bytes are
// left, or fewer than block_text_most bytes of room.  Only where the CPU
// has the instructions.  The AVX-512 path takes short lines so too, as
// fast as any AVX-512 way of taking them (docs/performance.md).
void take_lines_avx2(const char *p, const char *end, char *text, std::size_t room, LineRun &run);

} // namespace primepairs_detail

#endif
