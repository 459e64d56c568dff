// The index draw with AVX2, 32 words a round.
#include "cpu.h"

#if PRIMEPAIRS_X86_64

#include "draw_index.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace primepairs_detail {

namespace {

// The sums of eight words' bytes that keep their value modulo 10: 256
// leaves 6, and so does every power of it, so a word shifted right by one,
// b0 + 256 b1 + 65536 b2 + 16777216 b3, is b0 + 6 (b1 + b2 + b3) modulo
// 10, which is at most 255 + 6 * 765 = 4845.
PRIMEPAIRS_TARGET_AVX2 inline __m256i byte_sums_avx2(const std::uint32_t *words)
{
    const __m256i weights = _mm256_set1_epi32(0x06060601);
    const __m256i v = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(words)), 1);
    return _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), _mm256_set1_epi16(1));
}

// Sixteen sums (below 4846) modulo 10: the quotient by multiplying by
// 0xCCCD and shifting right by 19, exact below 2^18, then the remainder.
PRIMEPAIRS_TARGET_AVX2 inline __m256i remainders_avx2(__m256i sums)
{
    const __m256i quotient =
        _mm256_srli_epi16(_mm256_mulhi_epu16(sums, _mm256_set1_epi16(static_cast<short>(0xCCCD))), 3);
    return _mm256_sub_epi16(sums, _mm256_mullo_epi16(quotient, _mm256_set1_epi16(10)));
}

// The flags of 32 indices, from them and the 32 after them: 1 where an
// index differs from the one after it.
PRIMEPAIRS_TARGET_AVX2 inline void store_flags_avx2(__m256i indices, __m256i after, std::uint8_t *flags)
{
    // Each index's next: the indices moved down a byte, the first after them on top.
    const __m256i next = _mm256_alignr_epi8(_mm256_permute2x128_si256(indices, after, 0x21), indices, 1);
    const __m256i equal = _mm256_cmpeq_epi8(indices, next);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(flags), _mm256_andnot_si256(equal, _mm256_set1_epi8(1)));
}

} // namespace

// 32 remainders a round, packed into 32 bytes: the packs interleave the
// two 128-bit halves, and the last permute puts them back in order.
PRIMEPAIRS_TARGET_AVX2 void draw_indices_avx2(const std::uint32_t *words, std::uint8_t *indices, std::size_t count)
{
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    __m256i before = _mm256_setzero_si256(); // the 32 indices before these
    for (std::size_t i = 0; i < count; i += 32) {
        const std::uint32_t *w = words + i;
        const __m256i low = remainders_avx2(_mm256_packus_epi32(byte_sums_avx2(w), byte_sums_avx2(w + 8)));
        const __m256i high = remainders_avx2(_mm256_packus_epi32(byte_sums_avx2(w + 16), byte_sums_avx2(w + 24)));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(indices + i), bytes);
        if (i != 0) {
            store_flags_avx2(before, bytes, indices + count + i - 32);
        }
        before = bytes;
    }
    // The last flag's next index is not drawn: any byte will do.
    store_flags_avx2(before, _mm256_setzero_si256(), indices + 2 * count - 32);
}

} // namespace primepairs_detail

#endif
