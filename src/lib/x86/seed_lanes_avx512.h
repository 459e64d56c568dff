// The seed search's lanes in an AVX-512 vector: sixteen seeds, the
// operations the search's body (seed_search_body.h) is written in, and how
// the lanes step on to the next sixteen seeds, for the one-line search and
// the many lines' (seed_search_lines_avx512.cpp).
#ifndef PRIMEPAIRS_SEED_LANES_AVX512_H
#define PRIMEPAIRS_SEED_LANES_AVX512_H

#include "cpu.h"
#include "seed_search.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace primepairs_detail {

struct Avx512Lanes {
    using Vec = __m512i;
    static constexpr std::uint32_t count = 16;

    PRIMEPAIRS_TARGET_AVX512 static Vec load(const std::uint32_t *p) { return _mm512_load_si512(p); }
    PRIMEPAIRS_TARGET_AVX512 static void store(std::uint32_t *p, Vec v) { _mm512_store_si512(p, v); }
    PRIMEPAIRS_TARGET_AVX512 static Vec splat(std::uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
    PRIMEPAIRS_TARGET_AVX512 static Vec splat16(short x) { return _mm512_set1_epi16(x); }
    PRIMEPAIRS_TARGET_AVX512 static Vec add32(Vec a, Vec b) { return _mm512_add_epi32(a, b); }
    PRIMEPAIRS_TARGET_AVX512 static Vec or_(Vec a, Vec b) { return _mm512_or_si512(a, b); }
    template <int n> PRIMEPAIRS_TARGET_AVX512 static Vec shl32(Vec a) { return _mm512_slli_epi32(a, n); }
    template <int n> PRIMEPAIRS_TARGET_AVX512 static Vec shr32(Vec a) { return _mm512_srli_epi32(a, n); }
    template <int n> PRIMEPAIRS_TARGET_AVX512 static Vec shr16(Vec a) { return _mm512_srli_epi16(a, n); }
    PRIMEPAIRS_TARGET_AVX512 static Vec sub16(Vec a, Vec b) { return _mm512_sub_epi16(a, b); }
    PRIMEPAIRS_TARGET_AVX512 static Vec mullo16(Vec a, Vec b) { return _mm512_mullo_epi16(a, b); }
    PRIMEPAIRS_TARGET_AVX512 static Vec mulhi_u16(Vec a, Vec b) { return _mm512_mulhi_epu16(a, b); }
    PRIMEPAIRS_TARGET_AVX512 static Vec madd16(Vec a, Vec b) { return _mm512_madd_epi16(a, b); }
    PRIMEPAIRS_TARGET_AVX512 static Vec maddubs(Vec a, Vec b) { return _mm512_maddubs_epi16(a, b); }

    // The lanes whose bit of bits, at each lane's index, is set.
    PRIMEPAIRS_TARGET_AVX512 static std::uint32_t bit_set(Vec index, const std::uint32_t *bits)
    {
        const __m512i words = _mm512_i32gather_epi32(_mm512_srli_epi32(index, 5), bits, 4);
        const __m512i shifted = _mm512_srlv_epi32(words, _mm512_and_si512(index, _mm512_set1_epi32(31)));
        return _mm512_test_epi32_mask(shifted, _mm512_set1_epi32(1));
    }

    // The words after the first, in groups of five.
    static constexpr std::size_t wrap_group = 5;
    static constexpr std::size_t wrap_groups = (start_words - 1) / wrap_group;
    static_assert(wrap_groups * wrap_group == start_words - 1, "the words after the first are whole groups");

    // What the words that wrap take from each sum, five words at a time:
    // for each group of five and each of the first draws draws, 32 totals,
    // one for each set of the five that wrap, looked up from two registers
    // by a lane's bits.
    template <std::size_t most> using WrapTotals = std::uint32_t[wrap_groups][most][32];

    template <std::size_t most> static void fill_wrap_totals(WrapTotals<most> &totals, std::size_t draws)
    {
        for (std::size_t g = 0; g < wrap_groups; ++g) {
            for (std::size_t t = 0; t < draws; ++t) {
                for (std::uint32_t set = 0; set < 32; ++set) {
                    std::uint32_t total = 0;
                    for (std::size_t i = 0; i < wrap_group; ++i) {
                        total += ((set >> i) & 1U) != 0 ? draw_weights.rows[t][1 + g * wrap_group + i] * modulus : 0;
                    }
                    totals[g][t][set] = total;
                }
            }
        }
    }

    // What a step adds to draw t's sum when no word wraps.
    static std::uint32_t sum_step(const LaneSteps &steps, std::size_t t)
    {
        std::uint32_t sum = 0;
        for (std::size_t j = 0; j < start_words; ++j) {
            sum += draw_weights.rows[t][j] * steps.word[j];
        }
        return sum;
    }

    // Each word moves on by its step modulo m, and which words wrap is
    // gathered as a lane's bits, bit j - 1 for word j: 7 instructions a word
    // would take them from the sums one by one, about 6 five at a time.
    PRIMEPAIRS_TARGET_AVX512 static Vec advance_words(Vec *r, const LaneSteps &steps)
    {
        const __m512i m = _mm512_set1_epi32(static_cast<int>(modulus));
        __m512i wrapped = _mm512_setzero_si512();
#pragma GCC unroll 32
        for (std::size_t j = 1; j < start_words; ++j) {
            const __m512i moved = _mm512_add_epi32(r[j], _mm512_set1_epi32(static_cast<int>(steps.word[j])));
            const __mmask16 wraps = _mm512_cmpge_epu32_mask(moved, m);
            r[j] = _mm512_mask_sub_epi32(moved, wraps, moved, m);
            wrapped = _mm512_mask_or_epi32(wrapped, wraps, wrapped, _mm512_set1_epi32(1 << (j - 1)));
        }
        return wrapped;
    }

    // The totals a set of words that wrapped takes from sum t, group g.
    template <std::size_t most>
    PRIMEPAIRS_TARGET_AVX512 static Vec wrap_total(const WrapTotals<most> &totals, std::size_t g, std::size_t t,
                                                   Vec wrapped)
    {
        const __m512i set = _mm512_srli_epi32(wrapped, static_cast<unsigned>(g * wrap_group));
        return _mm512_permutex2var_epi32(_mm512_load_si512(totals[g][t]), set, _mm512_load_si512(totals[g][t] + 16));
    }

    // The step from each lane's seed to the one sixteen on, of the start
    // words and the sums of the first draws draws.
    template <std::size_t draws> class DrawSteps {
      public:
        explicit DrawSteps(const LaneSteps &steps) : steps_(steps)
        {
            for (std::size_t t = 0; t < draws; ++t) {
                sum_[t] = sum_step(steps, t);
            }
            fill_wrap_totals<draws>(totals_, draws);
        }

        PRIMEPAIRS_TARGET_AVX512 void advance(Vec *r, Vec *sums) const
        {
            const __m512i wrapped = advance_words(r, steps_);
#pragma GCC unroll 6
            for (std::size_t g = 0; g < wrap_groups; ++g) {
#pragma GCC unroll 10
                for (std::size_t t = 0; t < draws; ++t) {
                    sums[t] = _mm512_sub_epi32(sums[t], wrap_total<draws>(totals_, g, t, wrapped));
                }
            }
            for (std::size_t t = 0; t < draws; ++t) {
                sums[t] = _mm512_add_epi32(sums[t], _mm512_set1_epi32(static_cast<int>(sum_[t])));
            }
        }

      private:
        LaneSteps steps_;
        std::uint32_t sum_[draws];
        alignas(64) WrapTotals<draws> totals_;
    };

    using Steps = DrawSteps<filter_draws>;
};

} // namespace primepairs_detail

#endif
