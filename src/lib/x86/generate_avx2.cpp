// The generator's batches with AVX2.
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

namespace {

PRIMEPAIRS_TARGET_AVX2 inline __m256i load_eight_words(const std::uint32_t *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// f[l] + f[l - 3] + f[l - 6], each where there is one.
PRIMEPAIRS_TARGET_AVX2 inline __m256i sums_three_apart(__m256i f)
{
    const __m256i low_up = _mm256_permute2x128_si256(f, f, 0x08); // zeros, then f's low half
    return _mm256_add_epi32(_mm256_add_epi32(f, _mm256_alignr_epi8(f, low_up, 4)), _mm256_slli_si256(low_up, 8));
}

} // namespace

// Eight words at a time, the last of them held in registers, and stored
// where the index draw loads them, so that each load is one store's.  With
// V[k] the batch's words 8k to 8k + 7 and x the sequence, x[31] being the
// batch's first: V[k][l] = x[31 + 8k + l] = f[l] + f[l - 3] + f[l - 6] +
// x[28 + 8k + (l mod 3)], where f = x[8k ..], the words 31 before, are
// V[k - 4] moved down a lane with V[k - 3]'s first on top, and the words 3
// before the first three are V[k - 1]'s last three.  Two vectors a round:
// the second's words from V[k - 1] are taken through the first's sums, so
// that each round waits on the round before only once.
PRIMEPAIRS_TARGET_AVX2 void next_batch_avx2(std::uint32_t *w)
{
    // V[-4] to V[-1]: the last drawn, x[-1] to x[30].  x[-1] is not used:
    // V[-4] is x[0] to x[7] moved up a lane, so that nothing before the last
    // drawn is read (a state just seeded leaves those words unset).
    __m256i before4 =
        _mm256_permutevar8x32_epi32(load_eight_words(w + batch), _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6));
    __m256i before3 = load_eight_words(w + batch + 7);
    __m256i before2 = load_eight_words(w + batch + 15);
    __m256i before1 = load_eight_words(w + batch + 23);
    const __m256i down = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0);
    // The words 3 before the first three, repeated: from the vector before,
    // and from the one before that through it.
    const __m256i last_three = _mm256_setr_epi32(5, 6, 7, 5, 6, 7, 5, 6);
    const __m256i last_three_twice = _mm256_setr_epi32(7, 5, 6, 7, 5, 6, 7, 5);
    const __m256i top = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, -1);
    for (std::size_t k = 0; k < batch / 8; k += 2) {
        const __m256i down4 = _mm256_permutevar8x32_epi32(before4, down);
        const __m256i down3 = _mm256_permutevar8x32_epi32(before3, down);
        const __m256i down2 = _mm256_permutevar8x32_epi32(before2, down);
        const __m256i sums =
            _mm256_add_epi32(sums_three_apart(_mm256_andnot_si256(top, down4)), _mm256_and_si256(top, down3));
        const __m256i next_sums =
            _mm256_add_epi32(sums_three_apart(_mm256_andnot_si256(top, down3)), _mm256_and_si256(top, down2));
        const __m256i first = _mm256_add_epi32(sums, _mm256_permutevar8x32_epi32(before1, last_three));
        const __m256i second =
            _mm256_add_epi32(_mm256_add_epi32(next_sums, _mm256_permutevar8x32_epi32(sums, last_three)),
                             _mm256_permutevar8x32_epi32(before1, last_three_twice));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(w + lag + 8 * k), first);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(w + lag + 8 * k + 8), second);
        before4 = before2;
        before3 = before1;
        before2 = first;
        before1 = second;
    }
}

} // namespace primepairs_detail

#endif
