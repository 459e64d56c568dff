// The seed search's lanes in an AVX2 vector: eight seeds, the operations
// the search's body (seed_search_body.h) is written in, and how the lanes
// step on to the next eight seeds.
#ifndef PRIMEPAIRS_SEED_LANES_AVX2_H
#define PRIMEPAIRS_SEED_LANES_AVX2_H

#include "cpu.h"
#include "seed_search.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace primepairs_detail {

struct Avx2Lanes {
    using Vec = __m256i;
    static constexpr std::uint32_t count = 8;

    PRIMEPAIRS_TARGET_AVX2 static Vec load(const std::uint32_t *p)
    {
        return _mm256_load_si256(reinterpret_cast<const __m256i *>(p));
    }
    PRIMEPAIRS_TARGET_AVX2 static void store(std::uint32_t *p, Vec v)
    {
        _mm256_store_si256(reinterpret_cast<__m256i *>(p), v);
    }
    PRIMEPAIRS_TARGET_AVX2 static Vec splat(std::uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
    PRIMEPAIRS_TARGET_AVX2 static Vec splat16(short x) { return _mm256_set1_epi16(x); }
    PRIMEPAIRS_TARGET_AVX2 static Vec add32(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
    PRIMEPAIRS_TARGET_AVX2 static Vec or_(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    template <int n> PRIMEPAIRS_TARGET_AVX2 static Vec shl32(Vec a) { return _mm256_slli_epi32(a, n); }
    template <int n> PRIMEPAIRS_TARGET_AVX2 static Vec shr32(Vec a) { return _mm256_srli_epi32(a, n); }
    template <int n> PRIMEPAIRS_TARGET_AVX2 static Vec shr16(Vec a) { return _mm256_srli_epi16(a, n); }
    PRIMEPAIRS_TARGET_AVX2 static Vec sub16(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
    PRIMEPAIRS_TARGET_AVX2 static Vec mullo16(Vec a, Vec b) { return _mm256_mullo_epi16(a, b); }
    PRIMEPAIRS_TARGET_AVX2 static Vec mulhi_u16(Vec a, Vec b) { return _mm256_mulhi_epu16(a, b); }
    PRIMEPAIRS_TARGET_AVX2 static Vec madd16(Vec a, Vec b) { return _mm256_madd_epi16(a, b); }
    PRIMEPAIRS_TARGET_AVX2 static Vec maddubs(Vec a, Vec b) { return _mm256_maddubs_epi16(a, b); }

    // The lanes whose bit of bits, at each lane's index, is set.
    PRIMEPAIRS_TARGET_AVX2 static std::uint32_t bit_set(Vec index, const std::uint32_t *bits)
    {
        const __m256i words =
            _mm256_i32gather_epi32(reinterpret_cast<const int *>(bits), _mm256_srli_epi32(index, 5), 4);
        const __m256i shifted = _mm256_srlv_epi32(words, _mm256_and_si256(index, _mm256_set1_epi32(31)));
        const __m256i set = _mm256_slli_epi32(shifted, 31);
        return static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(set)));
    }

    // The step from each lane's seed to the one eight on, of the start
    // words and the four first draws' sums.
    class Steps {
      public:
        explicit Steps(const LaneSteps &steps) : steps_(steps) {}

        // A word past m is the smaller of it and it less m, which wraps
        // round to a larger one otherwise; the lanes where the two are one
        // take m times the word's weight from each sum.
        PRIMEPAIRS_TARGET_AVX2 void advance(Vec *r, Vec *sums) const
        {
            const __m256i m = _mm256_set1_epi32(static_cast<int>(modulus));
#pragma GCC unroll 32
            for (std::size_t j = 1; j < start_words; ++j) {
                const __m256i moved = _mm256_add_epi32(r[j], _mm256_set1_epi32(static_cast<int>(steps_.word[j])));
                const __m256i less = _mm256_sub_epi32(moved, m);
                r[j] = _mm256_min_epu32(moved, less);
                const __m256i wraps = _mm256_cmpeq_epi32(r[j], less);
#pragma GCC unroll 4
                for (std::size_t t = 0; t < filter_draws; ++t) {
                    sums[t] = _mm256_sub_epi32(
                        sums[t], _mm256_and_si256(wraps, _mm256_set1_epi32(static_cast<int>(steps_.wrap[t][j]))));
                }
            }
            for (std::size_t t = 0; t < filter_draws; ++t) {
                sums[t] = _mm256_add_epi32(sums[t], _mm256_set1_epi32(static_cast<int>(steps_.sum[t])));
            }
        }

      private:
        LaneSteps steps_;
    };
};

} // namespace primepairs_detail

#endif
