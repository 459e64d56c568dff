// The table index a generator word draws: its value, the word shifted right
// by one, modulo 10; and whether it differs from the next word's, which
// tells a pair of draws that is a byte's.  One function per instruction
// set, the plain one the reference and the path for other CPUs.
#ifndef PRIMEPAIRS_DRAW_INDEX_H
#define PRIMEPAIRS_DRAW_INDEX_H

#include <cstddef>
#include <cstdint>

namespace primepairs_detail {

// Writes count indices to indices and after them count flags: 1 where an
// index differs from the next, 0 where the two are equal; the last flag,
// whose next index is not drawn yet, is unspecified.
void draw_indices_plain(const std::uint32_t *words, std::uint8_t *indices, std::size_t count);

// count a multiple of 32; on x86-64 alone, where the CPU has AVX2.
void draw_indices_avx2(const std::uint32_t *words, std::uint8_t *indices, std::size_t count);

// Of the 32 attempts at at (two indices each, and their flags `flags`
// bytes on, as draw_indices writes them), the pairs of those whose indices
// differ, each as first + 16 * second, packed into pairs; returns how many.
// Writes 32 bytes at pairs whatever it keeps.  On x86-64 alone, where the
// CPU has AVX-512; elsewhere the attempts are taken one at a time.
std::size_t keep_pairs_avx512(const std::uint8_t *at, std::size_t flags, std::uint8_t *pairs);

} // namespace primepairs_detail

#endif
