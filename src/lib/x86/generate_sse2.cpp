// The generator's batches with SSE2, which every x86-64 CPU has.
#include "cpu.h"

#if PRIMEPAIRS_X86_64

#include "generate.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace primepairs_detail {

namespace {

constexpr std::uint32_t lag = generator_lag;
constexpr std::uint32_t batch = generator_batch;
static_assert(batch % 16 == 0 && batch >= lag,
              "a batch is whole pairs of vectors, and the lag's words move in one copy");

} // namespace

// Three words at a time: each depends on the word three before it, so
// three can be made together, from the three made just before, still in a
// register.  The fourth lane of each store is wrong, and the next store
// writes it again.
void next_batch_sse2(std::uint32_t *w)
{
    std::memcpy(w, w + batch, lag * sizeof *w);
    std::uint32_t i = lag;
    __m128i recent = _mm_loadu_si128(reinterpret_cast<const __m128i *>(w + lag - 3));
    for (; i + 7 <= lag + batch; i += 6) {
        recent = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w + i - lag)), recent);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(w + i), recent);
        recent = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w + i + 3 - lag)), recent);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(w + i + 3), recent);
    }
    generate_from(w, i);
}

} // namespace primepairs_detail

#endif
