// The search of many lines eight seeds at a time, where the CPU has AVX2:
// the one-line search's loop on the four first draws, with the union of the
// lines' filters.  Where some lane passes, the batch's next six draws are
// worked out from its start words, a weighted sum each (with AVX2 that
// costs what keeping their sums from batch to batch would), and its first
// three pairs kept, where at most two attempts are thrown away, make its key
// for each group of lines, as on the AVX-512 path; so only the lanes whose
// key starts some line, or with more attempts thrown away, are checked one
// at a time.
#include "cpu.h"
#include "seed_search.h"

#if PRIMEPAIRS_X86_64

#include "x86/seed_lanes_avx2.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace primepairs_detail {
namespace {
using Lanes = Avx2Lanes;
} // namespace
} // namespace primepairs_detail

#define PRIMEPAIRS_LANES_TARGET PRIMEPAIRS_TARGET_AVX2
#include "x86/seed_search_body.h"

namespace primepairs_detail {

namespace {

constexpr std::size_t attempts = known_attempts;
constexpr std::size_t key_draws = 2 * attempts;

// The step from each lane's seed to the one eight on, of the start words
// and the sums of the key's draws.  The words are taken in groups of three,
// and what the words of a group that wrap past m take from a sum is looked
// up, by the lane's three bits, in a table of eight: a permutation of a
// register for each group and draw, where the one-line path's step takes
// each word's share from each sum one by one.  The groups' wraps are all
// found first, and then each sum, read once, takes its ten looked up: sum
// by sum, the registers hold what the step needs, where group by group the
// compiler spilled the sums at every group and ran a tenth slower.
class KeySteps {
  public:
    static constexpr std::size_t group = 3;
    static constexpr std::size_t groups = (start_words - 1) / group;
    static_assert(groups * group == start_words - 1, "the words after the first are whole groups");

    explicit KeySteps(const LaneSteps &steps) : steps_(steps)
    {
        for (std::size_t t = 0; t < key_draws; ++t) {
            sum_[t] = 0;
            for (std::size_t j = 0; j < start_words; ++j) {
                sum_[t] += draw_weights.rows[t][j] * steps.word[j];
            }
            for (std::size_t g = 0; g < groups; ++g) {
                for (std::uint32_t set = 0; set < 8; ++set) {
                    std::uint32_t total = 0;
                    for (std::size_t i = 0; i < group; ++i) {
                        total += ((set >> i) & 1U) != 0 ? draw_weights.rows[t][1 + g * group + i] * modulus : 0;
                    }
                    totals_[g][t][set] = total;
                }
            }
        }
    }

    PRIMEPAIRS_TARGET_AVX2 void advance(__m256i *r, __m256i *sums) const
    {
        const __m256i m = _mm256_set1_epi32(static_cast<int>(modulus));
        __m256i sets[groups];
        for (std::size_t g = 0; g < groups; ++g) {
            __m256i set = _mm256_setzero_si256();
            for (std::size_t i = 0; i < group; ++i) {
                const std::size_t j = 1 + g * group + i;
                const __m256i moved = _mm256_add_epi32(r[j], _mm256_set1_epi32(static_cast<int>(steps_.word[j])));
                const __m256i less = _mm256_sub_epi32(moved, m);
                r[j] = _mm256_min_epu32(moved, less);
                const __m256i wraps = _mm256_cmpeq_epi32(r[j], less);
                set = _mm256_or_si256(set, _mm256_and_si256(wraps, _mm256_set1_epi32(1 << i)));
            }
            sets[g] = set;
        }
        for (std::size_t t = 0; t < key_draws; ++t) {
            __m256i sum = _mm256_load_si256(sums + t);
            for (std::size_t g = 0; g < groups; ++g) {
                const __m256i totals = _mm256_load_si256(reinterpret_cast<const __m256i *>(totals_[g][t]));
                sum = _mm256_sub_epi32(sum, _mm256_permutevar8x32_epi32(totals, sets[g]));
            }
            _mm256_store_si256(sums + t, _mm256_add_epi32(sum, _mm256_set1_epi32(static_cast<int>(sum_[t]))));
        }
    }

  private:
    LaneSteps steps_;
    std::uint32_t sum_[key_draws];
    alignas(32) std::uint32_t totals_[groups][key_draws][8];
};

// a + 100 b + 10000 c, for pairs of 0 to 99 in each lane.
PRIMEPAIRS_TARGET_AVX2 inline __m256i key_of(__m256i a, __m256i b, __m256i c)
{
    return weighed(weighed(a, b, 0x00640001), c, 0x27100001);
}

PRIMEPAIRS_TARGET_AVX2 inline std::uint32_t lanes_of(__m256i set)
{
    return static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(set)));
}

// The lanes to check the full way, and each lane's attempts as
// check_lines_lanes reads them.  Each attempt kept is the pair
// at the place its count of attempts kept before it says, as on the
// AVX-512 path: attempt a, kept, writes place a whatever its count, and
// where attempts before it were thrown away, the attempt the place is for
// writes it later, or the lane fills too few places for them to be read.
PRIMEPAIRS_TARGET_AVX2 inline std::uint32_t lines_passing(const LineIndex &index, unsigned groups, const __m256i *sums,
                                                          std::uint32_t *lane_attempts)
{
    __m256i d[key_draws];
    for (std::size_t t = 0; t < key_draws; ++t) {
        d[t] = indices_of(sums[t]);
    }
    const __m256i ones = _mm256_set1_epi32(-1);
    __m256i count = _mm256_setzero_si256();
    __m256i place[key_pairs + 1] = {};
    for (std::size_t a = 0; a < attempts; ++a) {
        const __m256i kept = _mm256_xor_si256(_mm256_cmpeq_epi32(d[2 * a], d[2 * a + 1]), ones);
        const __m256i pair = weighed(d[2 * a + 1], d[2 * a], 0x000A0001);
        for (std::size_t p = a < 2 ? 0 : a - 2; p <= a && p <= key_pairs; ++p) {
            const __m256i here =
                p == a ? kept
                       : _mm256_and_si256(kept, _mm256_cmpeq_epi32(count, _mm256_set1_epi32(static_cast<int>(p))));
            // A blend of whole lanes, by their sign bits: blendv_epi8,
            // which GCC turns into a comparison of chars with zero, never
            // holds where char is unsigned.
            place[p] = _mm256_castps_si256(
                _mm256_blendv_ps(_mm256_castsi256_ps(place[p]), _mm256_castsi256_ps(pair), _mm256_castsi256_ps(here)));
        }
        count = _mm256_sub_epi32(count, kept);
        _mm256_store_si256(reinterpret_cast<__m256i *>(lane_attempts + a * lanes),
                           _mm256_or_si256(_mm256_slli_epi32(d[2 * a], 16), d[2 * a + 1]));
    }
    const std::uint32_t three = lanes_of(_mm256_cmpgt_epi32(count, _mm256_set1_epi32(2)));
    std::uint32_t hit = ~three & 0xFFU;
    for (unsigned g = 0; g < line_groups; ++g) {
        if ((groups >> g & 1U) == 0) {
            continue;
        }
        const __m256i zero = _mm256_setzero_si256();
        const __m256i key =
            key_of((g & 1U) != 0 ? place[0] : zero, (g & 2U) != 0 ? place[1] : zero, (g & 4U) != 0 ? place[2] : zero);
        std::uint32_t set = Lanes::bit_set(key, key_bits_of(index, g)) & three;
        if (g == line_groups - 1 && index.fourth_shown && set != 0) {
            // Where the fourth pair is known too, pairs 2 to 4 must start
            // some line as well.
            const std::uint32_t known = set & lanes_of(_mm256_cmpgt_epi32(count, _mm256_set1_epi32(3)));
            if (known != 0) {
                const __m256i second = key_of(place[1], place[2], place[3]);
                set &= ~known | Lanes::bit_set(second, second_key_bits_of(index));
            }
        }
        hit |= set;
    }
    return hit;
}

} // namespace

PRIMEPAIRS_TARGET_AVX2 bool search_lines_run_avx2(const SearchLine &line, std::uint32_t first, std::uint32_t last,
                                                  const Found &found)
{
    const LineIndex &index = *line.many->index;
    if (filter_passing(index) < few_lines_avx2) {
        return search_lanes(line, first, last, found);
    }
    unsigned groups = 0;
    for (unsigned g = 0; g < line_groups; ++g) {
        groups |= index.at[g] != index.at[g + 1] ? 1U << g : 0U;
    }
    const LaneSteps steps = lane_steps(lanes);
    alignas(Vec) std::uint32_t words[start_words * lanes];
    alignas(Vec) std::uint32_t start_sums[key_draws * lanes];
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
    Vec r[start_words];
    for (std::size_t j = 1; j < start_words; ++j) {
        r[j] = Lanes::load(words + j * lanes);
    }
    Vec sums[key_draws];
    for (std::size_t t = 0; t < key_draws; ++t) {
        sums[t] = Lanes::load(start_sums + t * lanes);
    }
    const KeySteps stepping(steps);
    for (std::uint32_t base = first;;) {
        alignas(Vec) std::uint32_t lane_attempts[attempts * lanes];
        std::uint32_t passed = lines_passing(index, groups, sums, lane_attempts);
        const std::uint64_t left = std::uint64_t{last} - base + 1;
        if (left < lanes) {
            passed &= (1U << left) - 1;
        }
        if (passed != 0) {
            for (std::size_t j = 1; j < start_words; ++j) {
                Lanes::store(words + j * lanes, r[j]);
            }
            if (!check_lines_lanes(*line.many, base, passed, lanes, words, lane_attempts)) {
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
