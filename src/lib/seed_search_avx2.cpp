// The seed search eight seeds at a time, where the CPU has AVX2.
#include "cpu.h"
#include "seed_search.h"

#if PRIMEPAIRS_X86_64

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

// Walks a range of seeds eight at a time, keeping each lane's start words and the weighted sums
// behind its first four draws, and moves both on by fixed steps instead of working them out
// afresh. Each round turns the sums into one four-digit number, tests it in the line's filter, and
// hands only blocks with a passing lane to check_lanes. The target attribute applies function by
// function, so the caller must know that the CPU has AVX2.
#define PRIMEPAIRS_AVX2 __attribute__((target("avx2")))

namespace primepairs_detail {

namespace {

constexpr std::uint32_t lanes = 8;

// Each lane's draw, its sum shifted right by one, modulo 10, as the
// AVX-512 path works it out.
PRIMEPAIRS_AVX2 inline __m256i indices_of(__m256i sums)
{
    const __m256i v = _mm256_srli_epi32(sums, 1);
    // For a sum of 2469, v is 1234, with bytes 210 and 4: 210 + 6 * 4 = 234, which leaves 4. Each
    // total fits a lane's low half, and the high half stays zero for passing to fill.
    const __m256i byte_sums =
        _mm256_madd_epi16(_mm256_maddubs_epi16(v, _mm256_set1_epi32(0x06060601)), _mm256_set1_epi16(1));
    const __m256i quotients =
        _mm256_srli_epi16(_mm256_mulhi_epu16(byte_sums, _mm256_set1_epi16(static_cast<short>(0xCCCD))), 3);
    return _mm256_sub_epi16(byte_sums, _mm256_mullo_epi16(quotients, _mm256_set1_epi16(10)));
}

PRIMEPAIRS_AVX2 inline std::uint32_t passing(const SearchLine &line, const __m256i *sums, __m256i &draws)
{
    const __m256i low =
        _mm256_madd_epi16(_mm256_or_si256(indices_of(sums[0]), _mm256_slli_epi32(indices_of(sums[1]), 16)),
                          _mm256_set1_epi32(0x000A0001));
    const __m256i high =
        _mm256_madd_epi16(_mm256_or_si256(indices_of(sums[2]), _mm256_slli_epi32(indices_of(sums[3]), 16)),
                          _mm256_set1_epi32(0x03E80064));
    draws = _mm256_add_epi32(low, high);
    // Draw d is bit d % 32 of filter word d / 32: 1234 is bit 18 of word 38.
    const __m256i words =
        _mm256_i32gather_epi32(reinterpret_cast<const int *>(line.filter.data()), _mm256_srli_epi32(draws, 5), 4);
    const __m256i bits = _mm256_srlv_epi32(words, _mm256_and_si256(draws, _mm256_set1_epi32(31)));
    // The movemask reads sign bits, so bit 0 goes to the top.
    const __m256i set = _mm256_slli_epi32(bits, 31);
    return static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(set)));
}

} // namespace

PRIMEPAIRS_AVX2 bool search_run_avx2(const SearchLine &line, std::uint32_t first, std::uint32_t last,
                                     const Found &found)
{
    const LaneSteps steps = lane_steps(lanes);
    alignas(32) std::uint32_t words[start_words * lanes];
    alignas(32) std::uint32_t start_sums[filter_draws * lanes];
    start_lanes(first, lanes, words, start_sums);
    __m256i r[start_words];
    // Word 0 is the seed, base plus the lane, so r[0] stays unset and loops over r start from 1.
    for (std::size_t j = 1; j < start_words; ++j) {
        r[j] = _mm256_load_si256(reinterpret_cast<const __m256i *>(words + j * lanes));
    }
    __m256i sums[filter_draws];
    for (std::size_t t = 0; t < filter_draws; ++t) {
        sums[t] = _mm256_load_si256(reinterpret_cast<const __m256i *>(start_sums + t * lanes));
    }
    const __m256i m = _mm256_set1_epi32(static_cast<int>(modulus));
    for (std::uint32_t base = first;;) {
        __m256i draws;
        std::uint32_t passed = passing(line, sums, draws);
        // In 64 bits, since a range of 2^32 seeds would wrap to 0. With base 96 and last 98, left
        // is 3 and the mask 7 drops the lanes past last.
        const std::uint64_t left = std::uint64_t{last} - base + 1;
        if (left < lanes) {
            passed &= (1U << left) - 1;
        }
        if (passed != 0) {
            for (std::size_t j = 1; j < start_words; ++j) {
                _mm256_store_si256(reinterpret_cast<__m256i *>(words + j * lanes), r[j]);
            }
            alignas(32) std::uint32_t lane_draws[lanes];
            _mm256_store_si256(reinterpret_cast<__m256i *>(lane_draws), draws);
            if (!check_lanes(line, base, passed, lanes, words, lane_draws, found)) {
                return false;
            }
        }
        // Returning before base moves keeps it from wrapping round when last is near 2^32.
        if (left <= lanes) {
            return true;
        }
        base += lanes;
#pragma GCC unroll 32
        // A word past m is the smaller of it and it less m, which wraps
        // round to a larger one otherwise; the lanes where the two are one
        // take m times the word's weight from each sum.
        for (std::size_t j = 1; j < start_words; ++j) {
            // If m were 7 and the step 4, word 5 would give 9 and less 2, so 2 is kept and wraps
            // is set; word 1 would give 5, which is kept.
            const __m256i moved = _mm256_add_epi32(r[j], _mm256_set1_epi32(static_cast<int>(steps.word[j])));
            const __m256i less = _mm256_sub_epi32(moved, m);
            r[j] = _mm256_min_epu32(moved, less);
            const __m256i wraps = _mm256_cmpeq_epi32(r[j], less);
#pragma GCC unroll 4
            for (std::size_t t = 0; t < filter_draws; ++t) {
                sums[t] = _mm256_sub_epi32(
                    sums[t], _mm256_and_si256(wraps, _mm256_set1_epi32(static_cast<int>(steps.wrap[t][j]))));
            }
        }
        for (std::size_t t = 0; t < filter_draws; ++t) {
            // This is the step with no word wrapped; the subtractions above correct it, in either
            // order modulo 2^32.
            sums[t] = _mm256_add_epi32(sums[t], _mm256_set1_epi32(static_cast<int>(steps.sum[t])));
        }
    }
}

} // namespace primepairs_detail

#endif
