// The seed search of a line that starts with bytes 0, sixteen seeds at a
// time where the CPU has AVX-512.  Those bytes show no primes, but their
// draws are made: the line's first pair that shows primes is the pair kept
// after as many attempts kept as there are bytes 0, whichever attempts
// were thrown away before it.  So each lane walks its first attempts,
// counting those thrown away, and takes the pairs kept at the line's first
// two places that show primes; a lane whose pairs there are the line's, or
// that threw away too many attempts to tell, is checked the full way.
#include "cpu.h"
#include "seed_search.h"

#if PRIMEPAIRS_X86_64

#include "x86/seed_lanes_avx512.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

// (GCC 12 warns that the shifts and the gather use the undefined start
// value their intrinsics begin from; with every lane written, none of it
// is used.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace primepairs_detail {
namespace {
using Lanes = Avx512Lanes;
} // namespace
} // namespace primepairs_detail

#define PRIMEPAIRS_LANES_TARGET PRIMEPAIRS_TARGET_AVX512
#include "x86/seed_search_body.h"

namespace primepairs_detail {

namespace {

// The attempts a lane walks at most: two draws each, with weights of their own.
constexpr std::size_t most_attempts = weighted_draws / 2;

struct Walk {
    std::size_t zeros;    // the line's bytes 0 before its first pair that shows primes
    std::size_t attempts; // the attempts each lane walks
    unsigned first;       // the pair there, first index times 10 plus second
    unsigned second;      // and the one after it, or none
    bool has_second;
};

constexpr unsigned none = 100;

Walk walk_of(const SearchLine &line)
{
    Walk walk{};
    while (walk.zeros < line.read && line.firsts[walk.zeros] == any_prime) {
        ++walk.zeros;
    }
    // Up to a quarter of the attempts thrown away and three more, as is
    // rare for the seeds that make the line.
    walk.attempts = walk.zeros + 2 + 3 + walk.zeros / 4;
    if (walk.zeros >= line.read) {
        walk.attempts = most_attempts + 1;
        return walk;
    }
    walk.first = line.firsts[walk.zeros] * 10U + line.seconds[walk.zeros];
    const std::size_t next = walk.zeros + 1;
    walk.has_second = next < line.pairs && next < line.read && line.firsts[next] != any_prime;
    walk.second = walk.has_second ? line.firsts[next] * 10U + line.seconds[next] : none;
    return walk;
}

} // namespace

bool zeros_walk_fits(const SearchLine &line)
{
    return line.many == nullptr && line.read > 0 && line.firsts[0] == any_prime &&
           walk_of(line).attempts <= most_attempts;
}

PRIMEPAIRS_TARGET_AVX512 bool search_zeros_run_avx512(const SearchLine &line, std::uint32_t first, std::uint32_t last,
                                                      const Found &found)
{
    const Walk walk = walk_of(line);
    const std::size_t draws = 2 * walk.attempts;
    const LaneSteps steps = lane_steps(lanes);
    alignas(64) std::uint32_t words[start_words * lanes];
    alignas(64) std::uint32_t start_sums[weighted_draws * lanes];
    for (std::uint32_t l = 0; l < lanes; ++l) {
        std::uint32_t lane[start_words];
        start_words_of(first + l, lane);
        for (std::size_t j = 1; j < start_words; ++j) {
            words[j * lanes + l] = lane[j];
        }
        for (std::size_t t = 0; t < draws; ++t) {
            std::uint32_t sum = 0;
            for (std::size_t j = 0; j < start_words; ++j) {
                sum += draw_weights.rows[t][j] * lane[j];
            }
            start_sums[t * lanes + l] = sum;
        }
    }
    __m512i r[start_words];
    for (std::size_t j = 1; j < start_words; ++j) {
        r[j] = _mm512_load_si512(words + j * lanes);
    }
    alignas(64) __m512i sums[weighted_draws];
    std::uint32_t sum_steps[weighted_draws];
    for (std::size_t t = 0; t < draws; ++t) {
        sums[t] = _mm512_load_si512(start_sums + t * lanes);
        sum_steps[t] = Lanes::sum_step(steps, t);
    }
    alignas(64) Lanes::WrapTotals<weighted_draws> wrap_totals;
    Lanes::fill_wrap_totals<weighted_draws>(wrap_totals, draws);
    const __m512i at_first = _mm512_set1_epi32(static_cast<int>(walk.zeros));
    const __m512i at_second = _mm512_set1_epi32(static_cast<int>(walk.zeros + 1));
    const __m512i first_pair = _mm512_set1_epi32(static_cast<int>(walk.first));
    const __m512i second_pair = _mm512_set1_epi32(static_cast<int>(walk.second));
    for (std::uint32_t base = first;;) {
        // Each lane's walk: its place among the pairs kept, and what it
        // kept at the line's two places.
        __m512i place = _mm512_setzero_si512();
        __m512i kept_first = _mm512_setzero_si512();
        __m512i kept_second = _mm512_setzero_si512();
        __mmask16 has_first = 0;
        __mmask16 has_second = 0;
        __m512i first_draws = _mm512_setzero_si512();
        for (std::size_t a = 0; a < walk.attempts; ++a) {
            const __m512i x = indices_of(sums[2 * a]);
            const __m512i y = indices_of(sums[2 * a + 1]);
            if (a == 0) {
                first_draws = weighed(x, y, 0x000A0001);
            } else if (a == 1) {
                first_draws = _mm512_add_epi32(first_draws, weighed(x, y, 0x03E80064));
            }
            const __mmask16 kept = _mm512_cmpneq_epi32_mask(x, y);
            const __m512i pair = weighed(y, x, 0x000A0001);
            const __mmask16 here = _mm512_mask_cmpeq_epi32_mask(kept, place, at_first);
            kept_first = _mm512_mask_mov_epi32(kept_first, here, pair);
            has_first = static_cast<__mmask16>(has_first | here);
            const __mmask16 next = _mm512_mask_cmpeq_epi32_mask(kept, place, at_second);
            kept_second = _mm512_mask_mov_epi32(kept_second, next, pair);
            has_second = static_cast<__mmask16>(has_second | next);
            place = _mm512_mask_add_epi32(place, kept, place, _mm512_set1_epi32(1));
        }
        unsigned passed = static_cast<unsigned>(~has_first) |
                          (_mm512_cmpeq_epi32_mask(kept_first, first_pair) &
                           (static_cast<unsigned>(~has_second) | _mm512_cmpeq_epi32_mask(kept_second, second_pair) |
                            (walk.has_second ? 0U : 0xFFFFU)));
        passed &= 0xFFFFU;
        const std::uint64_t left = std::uint64_t{last} - base + 1;
        if (left < lanes) {
            passed &= (1U << left) - 1;
        }
        if (passed != 0) {
            for (std::size_t j = 1; j < start_words; ++j) {
                _mm512_store_si512(words + j * lanes, r[j]);
            }
            alignas(64) std::uint32_t lane_draws[lanes];
            _mm512_store_si512(lane_draws, first_draws);
            if (!check_lanes(line, base, passed, lanes, words, lane_draws, found)) {
                return false;
            }
        }
        if (left <= lanes) {
            return true;
        }
        base += lanes;
        const __m512i wrapped = Lanes::advance_words(r, steps);
        for (std::size_t g = 0; g < Lanes::wrap_groups; ++g) {
            for (std::size_t t = 0; t < draws; ++t) {
                sums[t] = _mm512_sub_epi32(sums[t], Lanes::wrap_total<weighted_draws>(wrap_totals, g, t, wrapped));
            }
        }
        for (std::size_t t = 0; t < draws; ++t) {
            sums[t] = _mm512_add_epi32(sums[t], _mm512_set1_epi32(static_cast<int>(sum_steps[t])));
        }
    }
}

} // namespace primepairs_detail

#endif
