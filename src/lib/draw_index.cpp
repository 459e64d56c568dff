#include "draw_index.h"

#include "cpu.h"

#include <cstddef>
#include <cstdint>

#if PRIMEPAIRS_X86_64
#include <immintrin.h>
#endif

namespace primepairs_detail {

void draw_indices_plain(const std::uint32_t *words, std::uint8_t *indices, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        indices[i] = static_cast<std::uint8_t>((words[i] >> 1U) % 10U);
    }
}

#if PRIMEPAIRS_X86_64

namespace {

// The values of eight words modulo 10: the quotient by multiplying by
// 0xCCCCCCCD and shifting right by 35, exact for every 32-bit value, then
// the remainder.
__attribute__((target("avx2"))) inline __m256i remainders_avx2(const std::uint32_t *words)
{
    const __m256i reciprocal = _mm256_set1_epi32(static_cast<int>(0xCCCCCCCDU));
    const __m256i v = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(words)), 1);
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(v, reciprocal), 35);
    const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(v, 32), reciprocal), 35);
    const __m256i quotient = _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
    const __m256i tens = _mm256_add_epi32(_mm256_slli_epi32(quotient, 3), _mm256_slli_epi32(quotient, 1));
    return _mm256_sub_epi32(v, tens);
}

} // namespace

// 32 remainders a round, packed into 32 bytes: the packs interleave the
// two 128-bit halves, and the last permute puts them back in order.
__attribute__((target("avx2"))) void draw_indices_avx2(const std::uint32_t *words, std::uint8_t *indices,
                                                       std::size_t count)
{
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (std::size_t i = 0; i < count; i += 32) {
        const std::uint32_t *w = words + i;
        const __m256i low = _mm256_packus_epi32(remainders_avx2(w), remainders_avx2(w + 8));
        const __m256i high = _mm256_packus_epi32(remainders_avx2(w + 16), remainders_avx2(w + 24));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(indices + i), bytes);
    }
}

DrawIndices best_draw_indices()
{
    return cpu_has_avx2() ? draw_indices_avx2 : draw_indices_plain;
}

#else

void draw_indices_avx2(const std::uint32_t *words, std::uint8_t *indices, std::size_t count)
{
    draw_indices_plain(words, indices, count);
}

DrawIndices best_draw_indices()
{
    return draw_indices_plain;
}

#endif

} // namespace primepairs_detail
