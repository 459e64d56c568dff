// The generator's words a batch at a time: every word is the sum, modulo
// 2^32, of the words 31 and 3 before it.  One function per instruction set,
// the plain one the reference and the path for other CPUs.
#ifndef PRIMEPAIRS_GENERATE_H
#define PRIMEPAIRS_GENERATE_H

#include <cstdint>

namespace primepairs_detail {

inline constexpr std::uint32_t generator_lag = 31;
inline constexpr std::uint32_t generator_batch = 128;

// words holds generator_lag + generator_batch words.  On entry its last
// generator_lag are the last drawn; on return words[generator_lag ..) are
// the next batch.  The first generator_lag are the functions' own.
void next_batch_plain(std::uint32_t *words);

// On x86-64 (SSE2, which each has), and only where the CPU has AVX2.
void next_batch_sse2(std::uint32_t *words);
void next_batch_avx2(std::uint32_t *words);

using NextBatch = void (*)(std::uint32_t *words);

// The fastest this CPU has.
NextBatch best_next_batch();

} // namespace primepairs_detail

#endif
