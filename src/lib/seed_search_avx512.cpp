// The seed search sixteen seeds at a time, where the CPU has AVX-512.
#include "cpu.h"
#include "seed_search.h"

#if PRIMEPAIRS_X86_64

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#define PRIMEPAIRS_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

// (GCC 12 warns that the shifts and the gather use the undefined start
// value their intrinsics begin from; with every lane written, none of it
// is used.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace primepairs_detail {

namespace {

constexpr std::uint32_t lanes = 16;
// The words after the first, in groups of five.
constexpr std::size_t wrap_group = 5;
constexpr std::size_t wrap_groups = (start_words - 1) / wrap_group;
static_assert(wrap_groups * wrap_group == start_words - 1, "the words after the first are whole groups");

// Each lane's draw, its sum shifted right by one, modulo 10: the bytes of a
// word weighted 1, 6, 6 and 6 keep its value modulo 10 (256 leaves 6, and
// so does each power of it), and their sum, below 4846, is divided by 10
// by multiplying by 0xCCCD and shifting right by 19.
PRIMEPAIRS_AVX512 inline __m512i indices_of(__m512i sums)
{
    const __m512i v = _mm512_srli_epi32(sums, 1);
    const __m512i byte_sums =
        _mm512_madd_epi16(_mm512_maddubs_epi16(v, _mm512_set1_epi32(0x06060601)), _mm512_set1_epi16(1));
    const __m512i quotients =
        _mm512_srli_epi16(_mm512_mulhi_epu16(byte_sums, _mm512_set1_epi16(static_cast<short>(0xCCCD))), 3);
    return _mm512_sub_epi16(byte_sums, _mm512_mullo_epi16(quotients, _mm512_set1_epi16(10)));
}

// The lanes whose four first draws pass the line's filter.
PRIMEPAIRS_AVX512 inline std::uint32_t passing(const SearchLine &line, const __m512i *sums, __m512i &draws)
{
    // i0 + 10 i1 and 100 i2 + 1000 i3, each pair of indices as two 16-bit
    // halves of a lane times their weights.
    const __m512i low =
        _mm512_madd_epi16(_mm512_or_si512(indices_of(sums[0]), _mm512_slli_epi32(indices_of(sums[1]), 16)),
                          _mm512_set1_epi32(0x000A0001));
    const __m512i high =
        _mm512_madd_epi16(_mm512_or_si512(indices_of(sums[2]), _mm512_slli_epi32(indices_of(sums[3]), 16)),
                          _mm512_set1_epi32(0x03E80064));
    draws = _mm512_add_epi32(low, high);
    const __m512i words = _mm512_i32gather_epi32(_mm512_srli_epi32(draws, 5), line.filter.data(), 4);
    const __m512i bits = _mm512_srlv_epi32(words, _mm512_and_si512(draws, _mm512_set1_epi32(31)));
    return _mm512_test_epi32_mask(bits, _mm512_set1_epi32(1));
}

} // namespace

PRIMEPAIRS_AVX512 bool search_run_avx512(const SearchLine &line, std::uint32_t first, std::uint32_t last,
                                         const Found &found)
{
    if (zeros_walk_fits(line)) {
        return search_zeros_run_avx512(line, first, last, found);
    }
    const LaneSteps steps = lane_steps(lanes);
    alignas(64) std::uint32_t words[start_words * lanes];
    alignas(64) std::uint32_t start_sums[filter_draws * lanes];
    start_lanes(first, lanes, words, start_sums);
    // The first word is the seed, which the lanes' place tells: no vector.
    __m512i r[start_words];
    for (std::size_t j = 1; j < start_words; ++j) {
        r[j] = _mm512_load_si512(words + j * lanes);
    }
    __m512i sums[filter_draws];
    for (std::size_t t = 0; t < filter_draws; ++t) {
        sums[t] = _mm512_load_si512(start_sums + t * lanes);
    }
    // What the words that wrap take from each sum, five words at a time:
    // for each group of five and each sum, 32 totals, one for each set of
    // the five that wrap, looked up from two registers by a lane's bits.
    alignas(64) std::uint32_t wrap_totals[wrap_groups][filter_draws][32];
    for (std::size_t g = 0; g < wrap_groups; ++g) {
        for (std::size_t t = 0; t < filter_draws; ++t) {
            for (std::uint32_t set = 0; set < 32; ++set) {
                std::uint32_t total = 0;
                for (std::size_t i = 0; i < wrap_group; ++i) {
                    total += ((set >> i) & 1U) != 0 ? steps.wrap[t][1 + g * wrap_group + i] : 0;
                }
                wrap_totals[g][t][set] = total;
            }
        }
    }
    const __m512i m = _mm512_set1_epi32(static_cast<int>(modulus));
    for (std::uint32_t base = first;;) {
        __m512i draws;
        std::uint32_t passed = passing(line, sums, draws);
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
        // Each word moves on by its step modulo m; a word that wraps takes
        // m times its weight from each sum.  Which words wrap is gathered as
        // a lane's bits, bit j - 1 for word j, and the sums take their
        // totals five words at a time: 7 instructions a word would take
        // them one by one, about 6 so.
        __m512i wrapped = _mm512_setzero_si512();
#pragma GCC unroll 32
        for (std::size_t j = 1; j < start_words; ++j) {
            const __m512i moved = _mm512_add_epi32(r[j], _mm512_set1_epi32(static_cast<int>(steps.word[j])));
            const __mmask16 wraps = _mm512_cmpge_epu32_mask(moved, m);
            r[j] = _mm512_mask_sub_epi32(moved, wraps, moved, m);
            wrapped = _mm512_mask_or_epi32(wrapped, wraps, wrapped, _mm512_set1_epi32(1 << (j - 1)));
        }
#pragma GCC unroll 6
        for (std::size_t g = 0; g < wrap_groups; ++g) {
            const __m512i set = _mm512_srli_epi32(wrapped, static_cast<unsigned>(g * wrap_group));
#pragma GCC unroll 4
            for (std::size_t t = 0; t < filter_draws; ++t) {
                const __m512i totals = _mm512_permutex2var_epi32(_mm512_load_si512(wrap_totals[g][t]), set,
                                                                 _mm512_load_si512(wrap_totals[g][t] + 16));
                sums[t] = _mm512_sub_epi32(sums[t], totals);
            }
        }
        for (std::size_t t = 0; t < filter_draws; ++t) {
            sums[t] = _mm512_add_epi32(sums[t], _mm512_set1_epi32(static_cast<int>(steps.sum[t])));
        }
    }
}

} // namespace primepairs_detail

#endif
