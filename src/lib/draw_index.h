// The table index a generator word draws: its value, the word shifted right
// by one, modulo 10.  One function per instruction set, the plain one the
// reference and the path for other CPUs; draw_indices takes the best this
// CPU has.
#ifndef PRIMEPAIRS_DRAW_INDEX_H
#define PRIMEPAIRS_DRAW_INDEX_H

#include <cstddef>
#include <cstdint>

namespace primepairs_detail {

void draw_indices_plain(const std::uint32_t *words, std::uint8_t *indices, std::size_t count);

// count a multiple of 32; only where the CPU has AVX2.
void draw_indices_avx2(const std::uint32_t *words, std::uint8_t *indices, std::size_t count);

// count a multiple of 32.
void draw_indices(const std::uint32_t *words, std::uint8_t *indices, std::size_t count);

} // namespace primepairs_detail

#endif
