// The search of many lines sixteen seeds at a time, where the CPU has
// AVX-512: each lane's first ten draws, five attempts, give its first
// three pairs kept where at most two attempts are thrown away, and those
// make its key for each group of lines, whose bit tells whether some line
// starts so; its pairs 2 to 4, where known, a second key for the lines
// that show primes in all four.  Lanes whose key is set, or with more attempts thrown away,
// are checked one at a time as the plain path checks them.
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

constexpr std::size_t key_draws = 10;
constexpr std::size_t attempts = key_draws / 2;

// The lanes to check the full way, with their four first draws as the
// filter reads them.
PRIMEPAIRS_TARGET_AVX512 inline std::uint32_t lines_passing(const LineIndex &index, unsigned groups,
                                                            const __m512i *sums, __m512i &first_draws)
{
    __m512i d[key_draws];
    for (std::size_t t = 0; t < key_draws; ++t) {
        d[t] = indices_of(sums[t]);
    }
    first_draws = _mm512_add_epi32(weighed(d[0], d[1], 0x000A0001), weighed(d[2], d[3], 0x03E80064));
    __m512i pair[attempts];
    unsigned kept[attempts];
    for (std::size_t a = 0; a < attempts; ++a) {
        pair[a] = weighed(d[2 * a + 1], d[2 * a], 0x000A0001);
        kept[a] = _mm512_cmpneq_epi32_mask(d[2 * a], d[2 * a + 1]);
    }
    // An attempt thrown away moves the attempts after it up by one: at each
    // of the four places, twice, as two may be thrown away.
    for (std::size_t p = 0; p <= key_pairs; ++p) {
        for (int twice = 0; twice < 2; ++twice) {
            const auto away = static_cast<__mmask16>(~kept[p]);
            for (std::size_t a = p; a + 1 < attempts; ++a) {
                pair[a] = _mm512_mask_blend_epi32(away, pair[a], pair[a + 1]);
                kept[a] = (kept[a] & ~away) | (kept[a + 1] & away);
            }
            kept[attempts - 1] &= ~static_cast<unsigned>(away);
        }
    }
    const __m512i k0 = pair[0];
    const __m512i k1 = pair[1];
    const __m512i k2 = pair[2];
    // Lanes with three attempts thrown away are checked the full way.
    unsigned hit = ~(kept[0] & kept[1] & kept[2]);
    const __m512i t1 = _mm512_mullo_epi32(k1, _mm512_set1_epi32(100));
    const __m512i t2 = _mm512_mullo_epi32(k2, _mm512_set1_epi32(10000));
    for (unsigned g = 0; g < line_groups; ++g) {
        if ((groups >> g & 1U) == 0) {
            continue;
        }
        __m512i key = (g & 1U) != 0 ? k0 : _mm512_setzero_si512();
        key = (g & 2U) != 0 ? _mm512_add_epi32(key, t1) : key;
        key = (g & 4U) != 0 ? _mm512_add_epi32(key, t2) : key;
        const unsigned set = Lanes::bit_set(key, key_bits_of(index, g));
        if (g == line_groups - 1 && index.fourth_shown) {
            // Where the fourth pair is known too, pairs 2 to 4 must start
            // some line as well.
            const __m512i second =
                _mm512_add_epi32(_mm512_add_epi32(k1, _mm512_mullo_epi32(k2, _mm512_set1_epi32(100))),
                                 _mm512_mullo_epi32(pair[3], _mm512_set1_epi32(10000)));
            const unsigned fourth = kept[0] & kept[1] & kept[2] & kept[3];
            hit |= set & (~fourth | Lanes::bit_set(second, second_key_bits_of(index)));
            continue;
        }
        hit |= set;
    }
    return hit & 0xFFFFU;
}

} // namespace

PRIMEPAIRS_TARGET_AVX512 bool search_lines_run_avx512(const SearchLine &line, std::uint32_t first, std::uint32_t last,
                                                      const Found &found)
{
    const LineIndex &index = *line.many->index;
    unsigned groups = 0;
    for (unsigned g = 0; g < line_groups; ++g) {
        groups |= index.at[g] != index.at[g + 1] ? 1U << g : 0U;
    }
    const LaneSteps steps = lane_steps(lanes);
    alignas(64) std::uint32_t words[start_words * lanes];
    alignas(64) std::uint32_t start_sums[key_draws * lanes];
    for (std::uint32_t l = 0; l < lanes; ++l) {
        std::uint32_t lane[start_words];
        start_words_of(first + l, lane);
        for (std::size_t j = 1; j < start_words; ++j) {
            words[j * lanes + l] = lane[j];
        }
        for (std::size_t t = 0; t < key_draws; ++t) {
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
    __m512i sums[key_draws];
    for (std::size_t t = 0; t < key_draws; ++t) {
        sums[t] = _mm512_load_si512(start_sums + t * lanes);
    }
    const Lanes::DrawSteps<key_draws> stepping(steps);
    for (std::uint32_t base = first;;) {
        __m512i draws;
        std::uint32_t passed = lines_passing(index, groups, sums, draws);
        const std::uint64_t left = std::uint64_t{last} - base + 1;
        if (left < lanes) {
            passed &= (1U << left) - 1;
        }
        if (passed != 0) {
            for (std::size_t j = 1; j < start_words; ++j) {
                _mm512_store_si512(words + j * lanes, r[j]);
            }
            alignas(64) std::uint32_t lane_draws[lanes];
            _mm512_store_si512(lane_draws, draws);
            if (!check_lanes(line, base, passed, lanes, words, lane_draws, found)) {
                return false;
            }
        }
        if (left <= lanes) {
            return true;
        }
        base += lanes;
        stepping.advance(r, sums);
    }
}

} // namespace primepairs_detail

#endif
