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

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

// This walk keeps its own draws and step, the same as the lanes' of
// seed_lanes_avx512.h and seed_search_body.h, over as many draws as its
// line asks: taken from there, its loop ran 5% slower.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace primepairs_detail {

namespace {

constexpr std::uint32_t lanes = 16;
constexpr std::size_t wrap_group = 5;
constexpr std::size_t wrap_groups = (start_words - 1) / wrap_group;
// The attempts a lane walks at most: two draws each, with weights of their own.
constexpr std::size_t most_attempts = weighted_draws / 2;

// Each lane's draw, as the one-line path works it out.
PRIMEPAIRS_TARGET_AVX512 inline __m512i indices_of(__m512i sums)
{
    const __m512i v = _mm512_srli_epi32(sums, 1);
    const __m512i byte_sums =
        _mm512_madd_epi16(_mm512_maddubs_epi16(v, _mm512_set1_epi32(0x06060601)), _mm512_set1_epi16(1));
    const __m512i quotients =
        _mm512_srli_epi16(_mm512_mulhi_epu16(byte_sums, _mm512_set1_epi16(static_cast<short>(0xCCCD))), 3);
    return _mm512_sub_epi16(byte_sums, _mm512_mullo_epi16(quotients, _mm512_set1_epi16(10)));
}

// a + weight * b, for indices of 0 to 99 in each lane.
PRIMEPAIRS_TARGET_AVX512 inline __m512i weighed(__m512i a, __m512i b, int weights)
{
    return _mm512_madd_epi16(_mm512_or_si512(a, _mm512_slli_epi32(b, 16)), _mm512_set1_epi32(weights));
}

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
        sum_steps[t] = 0;
        for (std::size_t j = 0; j < start_words; ++j) {
            sum_steps[t] += draw_weights.rows[t][j] * steps.word[j];
        }
    }
    alignas(64) std::uint32_t wrap_totals[wrap_groups][weighted_draws][32];
    for (std::size_t g = 0; g < wrap_groups; ++g) {
        for (std::size_t t = 0; t < draws; ++t) {
            for (std::uint32_t set = 0; set < 32; ++set) {
                std::uint32_t total = 0;
                for (std::size_t i = 0; i < wrap_group; ++i) {
                    total += ((set >> i) & 1U) != 0 ? draw_weights.rows[t][1 + g * wrap_group + i] * modulus : 0;
                }
                wrap_totals[g][t][set] = total;
            }
        }
    }
    const __m512i m = _mm512_set1_epi32(static_cast<int>(modulus));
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
        __m512i wrapped = _mm512_setzero_si512();
#pragma GCC unroll 32
        for (std::size_t j = 1; j < start_words; ++j) {
            const __m512i moved = _mm512_add_epi32(r[j], _mm512_set1_epi32(static_cast<int>(steps.word[j])));
            const __mmask16 wraps = _mm512_cmpge_epu32_mask(moved, m);
            r[j] = _mm512_mask_sub_epi32(moved, wraps, moved, m);
            wrapped = _mm512_mask_or_epi32(wrapped, wraps, wrapped, _mm512_set1_epi32(1 << (j - 1)));
        }
        for (std::size_t g = 0; g < wrap_groups; ++g) {
            const __m512i set = _mm512_srli_epi32(wrapped, static_cast<unsigned>(g * wrap_group));
            for (std::size_t t = 0; t < draws; ++t) {
                const __m512i totals = _mm512_permutex2var_epi32(_mm512_load_si512(wrap_totals[g][t]), set,
                                                                 _mm512_load_si512(wrap_totals[g][t] + 16));
                sums[t] = _mm512_sub_epi32(sums[t], totals);
            }
        }
        for (std::size_t t = 0; t < draws; ++t) {
            sums[t] = _mm512_add_epi32(sums[t], _mm512_set1_epi32(static_cast<int>(sum_steps[t])));
        }
    }
}

} // namespace primepairs_detail

#endif
