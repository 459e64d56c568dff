// The generator's words a batch at a time: every word is the sum, modulo
// 2^32, of the words 31 and 3 before it.  One function per instruction set,
// the plain one the reference and the path for other CPUs; cpu_paths.h
// chooses.
#ifndef PRIMEPAIRS_GENERATE_H
#define PRIMEPAIRS_GENERATE_H

#include "generator.h"

#include <cstdint>

namespace primepairs_detail {

inline constexpr std::uint32_t generator_batch = 128;

// words holds generator_lag + generator_batch words.  On entry its last
// generator_lag are the last drawn; on return words[generator_lag ..) are
// the next batch.  The first generator_lag are the functions' own.
void next_batch_plain(std::uint32_t *words);

// On x86-64 alone (SSE2, which each has), and the second only where the CPU
// has AVX2; each in a file of its own.
void next_batch_sse2(std::uint32_t *words);
void next_batch_avx2(std::uint32_t *words);

// The batch's words from from on, each from the lag's words before it: the
// plain way, and the vector ways' last few.
inline void generate_from(std::uint32_t *w, std::uint32_t from)
{
    for (std::uint32_t i = from; i < generator_lag + generator_batch; ++i) {
        w[i] = w[i - generator_lag] + w[i - generator_tap];
    }
}

} // namespace primepairs_detail

#endif
