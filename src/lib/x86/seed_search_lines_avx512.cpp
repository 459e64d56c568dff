// The search of many lines sixteen seeds at a time, where the CPU has
// AVX-512: each lane's first ten draws, five attempts, give its first
// three pairs kept where at most two attempts are thrown away, and those
// make its key for each group of lines, whose bit tells whether some line
// starts so; its pairs 2 to 4, where known, a second key for the lines
// that show primes in all four.  Lanes whose key is set, or with more
// attempts thrown away, are checked one at a time from the ten draws on.
// Where the lines are few, the one-line search's loop on the four first
// draws, with the union of the lines' filters, turns away more seeds for
// less.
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

constexpr std::size_t attempts = known_attempts;
constexpr std::size_t key_draws = 2 * attempts;
// The draws whose sums are held in registers from batch to batch: the rest
// are kept in memory, each read once a batch and written once, each group's
// wraps taken from it in turn.  With all ten held as the one-line loop holds
// its four, the compiler spilled them and the permutations' results at
// every step, and the loop ran a fifth slower; holding two ran fastest.
constexpr std::size_t held_draws = 2;

// The step from each lane's seed to the one sixteen on, of the start words
// and the sums of the key's draws, from the lanes' own (seed_lanes_avx512.h):
// every group's wraps first, then each sum takes its six looked up in turn.
class KeySteps {
  public:
    explicit KeySteps(const LaneSteps &steps) : steps_(steps)
    {
        for (std::size_t t = 0; t < key_draws; ++t) {
            sum_[t] = Lanes::sum_step(steps, t);
        }
        Lanes::fill_wrap_totals<key_draws>(totals_, key_draws);
    }

    PRIMEPAIRS_TARGET_AVX512 void advance(__m512i *r, __m512i *sums, __m512i *later) const
    {
        const __m512i wrapped = Lanes::advance_words(r, steps_);
        __m512i sets[Lanes::wrap_groups];
        for (std::size_t g = 0; g < Lanes::wrap_groups; ++g) {
            sets[g] = _mm512_srli_epi32(wrapped, static_cast<unsigned>(g * Lanes::wrap_group));
        }
#pragma GCC unroll 10
        for (std::size_t t = 0; t < key_draws; ++t) {
            __m512i sum = t < held_draws ? sums[t] : _mm512_load_si512(later + t - held_draws);
#pragma GCC unroll 6
            for (std::size_t g = 0; g < Lanes::wrap_groups; ++g) {
                sum = _mm512_sub_epi32(sum, _mm512_permutex2var_epi32(_mm512_load_si512(totals_[g][t]), sets[g],
                                                                      _mm512_load_si512(totals_[g][t] + 16)));
            }
            sum = _mm512_add_epi32(sum, _mm512_set1_epi32(static_cast<int>(sum_[t])));
            if (t < held_draws) {
                sums[t] = sum;
            } else {
                _mm512_store_si512(later + t - held_draws, sum);
            }
        }
    }

  private:
    LaneSteps steps_;
    std::uint32_t sum_[key_draws];
    alignas(64) Lanes::WrapTotals<key_draws> totals_;
};

// The lanes of mask whose bit of bits, at each lane's index, is set.
PRIMEPAIRS_TARGET_AVX512 inline std::uint32_t bits_set(__mmask16 mask, __m512i index, const std::uint32_t *bits)
{
    const __m512i words =
        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), mask, _mm512_srli_epi32(index, 5), bits, 4);
    const __m512i shifted = _mm512_srlv_epi32(words, _mm512_and_si512(index, _mm512_set1_epi32(31)));
    return _mm512_mask_test_epi32_mask(mask, shifted, _mm512_set1_epi32(1));
}

// a + 100 b + 10000 c, for pairs of 0 to 99 in each lane: two weighings
// of 16-bit halves, as a + 100 b stays below 2^15.
PRIMEPAIRS_TARGET_AVX512 inline __m512i key_of(__m512i a, __m512i b, __m512i c)
{
    return weighed(weighed(a, b, 0x00640001), c, 0x27100001);
}

// Each lane's two draws of an attempt from their sums: the first index in
// the high half of the lane, the second in the low.  The sum s halved
// modulo 10 is s modulo 20 halved, and s's bytes weighted 1, 16, 16 and 16
// keep s modulo 20 (each power of 256 leaves 16); the two sums of bytes,
// below 12,495 each, side by side in a lane's halves, are divided by 20 at
// once, multiplied by 3277 and shifted right by 16.
PRIMEPAIRS_TARGET_AVX512 inline __m512i attempt_of(__m512i first, __m512i second)
{
    const __m512i weights = _mm512_set1_epi32(0x10101001);
    const __m512i ones = _mm512_set1_epi16(1);
    const __m512i high = _mm512_madd_epi16(_mm512_maddubs_epi16(first, weights), ones);
    const __m512i low = _mm512_madd_epi16(_mm512_maddubs_epi16(second, weights), ones);
    const __m512i both = _mm512_or_si512(low, _mm512_slli_epi32(high, 16));
    const __m512i twentieths = _mm512_mulhi_epu16(both, _mm512_set1_epi16(3277));
    const __m512i left = _mm512_sub_epi16(both, _mm512_mullo_epi16(twentieths, _mm512_set1_epi16(20)));
    return _mm512_srli_epi16(left, 1);
}

// The lanes to check the full way, and each lane's attempts.  Each attempt
// kept is the pair at the place its count of attempts kept before it says:
// attempt a fills place a, or a - 1 to a - 3 where one to three before it
// were thrown away.  A lane with fewer than two places filled is checked
// the full way, and so is one with two whose pairs start a line of some
// group; one with three or more where its key, for some group, starts a
// line of it, unless the lines of all three places show primes at the
// fourth as well and the lane's pairs 2 to 4 start none of them.
PRIMEPAIRS_TARGET_AVX512 inline std::uint32_t lines_passing(const LineIndex &index, unsigned groups,
                                                            const __m512i *sums, const __m512i *later, __m512i *drawn)
{
    const __m512i one = _mm512_set1_epi32(1);
    __m512i count = _mm512_setzero_si512();
    __m512i place[key_pairs + 1] = {};
#pragma GCC unroll 5
    for (std::size_t a = 0; a < attempts; ++a) {
        drawn[a] = 2 * a < held_draws ? attempt_of(sums[2 * a], sums[2 * a + 1])
                                      : attempt_of(later[2 * a - held_draws], later[2 * a + 1 - held_draws]);
        const __mmask16 kept = _mm512_cmpneq_epi32_mask(drawn[a], _mm512_ror_epi32(drawn[a], 16));
        const __m512i pair = _mm512_madd_epi16(drawn[a], _mm512_set1_epi32(0x000A0001));
#pragma GCC unroll 4
        for (std::size_t p = a < 3 ? 0 : a - 3; p <= a && p <= key_pairs; ++p) {
            const __mmask16 here =
                p == a ? kept : _mm512_mask_cmpeq_epi32_mask(kept, count, _mm512_set1_epi32(static_cast<int>(p)));
            place[p] = _mm512_mask_mov_epi32(place[p], here, pair);
        }
        count = _mm512_mask_add_epi32(count, kept, count, one);
    }
    // Attempt a, kept, writes place a whatever its count: where attempts
    // before it were thrown away, the attempt the place is for writes it
    // later, or the lane fills too few places for that place to be read.
    const __mmask16 three = _mm512_cmpge_epu32_mask(count, _mm512_set1_epi32(3));
    const __mmask16 two = _mm512_cmpeq_epi32_mask(count, _mm512_set1_epi32(2));
    std::uint32_t hit = static_cast<std::uint32_t>(~(three | two)) & 0xFFFFU;
    if (two != 0) {
        // Two places filled: their pairs must start some line of a group.
        for (unsigned g = 0; g < line_groups; ++g) {
            if ((groups >> g & 1U) != 0) {
                const __m512i zero = _mm512_setzero_si512();
                const __m512i prefix =
                    weighed((g & 1U) != 0 ? place[0] : zero, (g & 2U) != 0 ? place[1] : zero, 0x00640001);
                hit |= bits_set(two, prefix, prefix_bits_of(index, g));
            }
        }
    }
    for (unsigned g = 0; g < line_groups; ++g) {
        if ((groups >> g & 1U) == 0) {
            continue;
        }
        const __m512i zero = _mm512_setzero_si512();
        const __m512i key =
            key_of((g & 1U) != 0 ? place[0] : zero, (g & 2U) != 0 ? place[1] : zero, (g & 4U) != 0 ? place[2] : zero);
        std::uint32_t set = Lanes::bit_set(key, key_bits_of(index, g)) & three;
        if (g == line_groups - 1 && index.fourth_shown && set != 0) {
            // Where the fourth pair is known too, pairs 2 to 4 must start
            // some line as well.
            const __mmask16 four = _mm512_cmpge_epu32_mask(count, _mm512_set1_epi32(4));
            const std::uint32_t known = set & four;
            if (known != 0) {
                const __m512i second = key_of(place[1], place[2], place[3]);
                set &= ~known | Lanes::bit_set(second, second_key_bits_of(index));
            }
        }
        hit |= set;
    }
    return hit;
}

} // namespace

PRIMEPAIRS_TARGET_AVX512 bool search_lines_run_avx512(const SearchLine &line, std::uint32_t first, std::uint32_t last,
                                                      const Found &found)
{
    const LineIndex &index = *line.many->index;
    if (filter_passing(index) < few_lines_avx512) {
        return search_lanes(line, first, last, found);
    }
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
    __m512i sums[held_draws];
    for (std::size_t t = 0; t < held_draws; ++t) {
        sums[t] = _mm512_load_si512(start_sums + t * lanes);
    }
    __m512i later[key_draws - held_draws];
    for (std::size_t t = held_draws; t < key_draws; ++t) {
        later[t - held_draws] = _mm512_load_si512(start_sums + t * lanes);
    }
    const KeySteps stepping(steps);
    for (std::uint32_t base = first;;) {
        __m512i drawn[attempts];
        std::uint32_t passed = lines_passing(index, groups, sums, later, drawn);
        const std::uint64_t left = std::uint64_t{last} - base + 1;
        if (left < lanes) {
            passed &= (1U << left) - 1;
        }
        if (passed != 0) {
            for (std::size_t j = 1; j < start_words; ++j) {
                _mm512_store_si512(words + j * lanes, r[j]);
            }
            alignas(64) std::uint32_t lane_attempts[attempts * lanes];
            for (std::size_t a = 0; a < attempts; ++a) {
                _mm512_store_si512(lane_attempts + a * lanes, drawn[a]);
            }
            if (!check_lines_lanes(*line.many, base, passed, lanes, words, lane_attempts)) {
                return false;
            }
        }
        if (left <= lanes) {
            return true;
        }
        base += lanes;
        stepping.advance(r, sums, later);
    }
}

} // namespace primepairs_detail

#endif
