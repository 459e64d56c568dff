// The seed search four seeds at a time, in a WebAssembly module built with
// its 128-bit vectors (clang's -msimd128): the JavaScript package's.
// WebAssembly has no gather, so where the x86 paths look up the four first
// draws in the line's filter at once, this path looks up the two first in
// a table of 100 bits held in one vector, and works out the next two, as
// weighted sums of the start words, only where a lane passes (about one in
// nine lanes; all of them where the line starts with the byte 0), to look
// them up in the filter one lane at a time.
#include "cpu.h"
#include "seed_search.h"

#if PRIMEPAIRS_WASM_SIMD128

#include <wasm_simd128.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace primepairs_detail {

namespace {

constexpr std::uint32_t lanes = 4;
constexpr std::size_t vector_draws = 2;

// Each lane's draw, its sum shifted right by one, modulo 10: the bytes of
// a word weighted 1, 6, 6 and 6 keep its value modulo 10 (256 leaves 6,
// and so does each power of it), which is six times the bytes' sum less
// five times the low byte, below 4846; that is divided by 10 by
// multiplying by 0xCCCD and shifting right by 19.
inline v128_t indices_of(v128_t sums)
{
    const v128_t v = wasm_u32x4_shr(sums, 1);
    const v128_t bytes = wasm_u32x4_extadd_pairwise_u16x8(wasm_u16x8_extadd_pairwise_u8x16(v));
    const v128_t low = wasm_v128_and(v, wasm_i32x4_splat(0xff));
    const v128_t byte_sums =
        wasm_i32x4_sub(wasm_i32x4_mul(bytes, wasm_i32x4_splat(6)), wasm_i32x4_mul(low, wasm_i32x4_splat(5)));
    const v128_t quotients = wasm_u32x4_shr(wasm_i32x4_mul(byte_sums, wasm_i32x4_splat(0xCCCD)), 19);
    return wasm_i32x4_sub(byte_sums, wasm_i32x4_mul(quotients, wasm_i32x4_splat(10)));
}

// The line's first_two as 100 bits of a vector, bit d % 8 of byte d / 8.
v128_t first_two_bits(const SearchLine &line)
{
    alignas(16) std::array<std::uint8_t, 16> bits{};
    for (std::size_t d = 0; d < line.first_two.size(); ++d) {
        bits[d / 8] = static_cast<std::uint8_t>(bits[d / 8] | (line.first_two[d] ? 1U << (d % 8) : 0U));
    }
    return wasm_v128_load(bits.data());
}

// The lanes whose two first draws i0 + 10 i1 may start the line: each
// lane's byte of the table, and its bit, are looked up by a swizzle.  The
// lane's three high bytes ask for byte 0x80 of the bits, which is none.
inline std::uint32_t passing(v128_t table, const v128_t *sums, v128_t &draws)
{
    draws = wasm_i32x4_add(indices_of(sums[0]), wasm_i32x4_mul(indices_of(sums[1]), wasm_i32x4_splat(10)));
    const v128_t byte = wasm_i8x16_swizzle(table, wasm_u32x4_shr(draws, 3));
    const v128_t bit = wasm_i8x16_swizzle(
        wasm_u8x16_make(1, 2, 4, 8, 16, 32, 64, 128, 0, 0, 0, 0, 0, 0, 0, 0),
        wasm_v128_or(wasm_v128_and(draws, wasm_i32x4_splat(7)), wasm_i32x4_splat(static_cast<int>(0x80808000U))));
    return wasm_i32x4_bitmask(wasm_i32x4_ne(wasm_v128_and(byte, bit), wasm_i32x4_splat(0)));
}

using LaterWeights = std::array<std::array<v128_t, start_words>, filter_draws - vector_draws>;

// Checks the lanes that passed, in order: the four first draws of each,
// i0 + 10 i1 in draws and the next two from the start words r (the first
// being the seeds base to base + 3), in the filter, and those that pass it
// the full way.  False when a call stopped the search.
bool check_passed(const SearchLine &line, std::uint32_t base, std::uint32_t passed, const v128_t *r, v128_t draws,
                  const LaterWeights &weights, const Found &found)
{
    const v128_t seeds = wasm_i32x4_add(wasm_i32x4_splat(static_cast<int>(base)), wasm_i32x4_make(0, 1, 2, 3));
    std::array<v128_t, filter_draws - vector_draws> sums{};
    for (std::size_t t = 0; t < sums.size(); ++t) {
        sums[t] = wasm_i32x4_mul(seeds, weights[t][0]);
        for (std::size_t j = 1; j < start_words; ++j) {
            sums[t] = wasm_i32x4_add(sums[t], wasm_i32x4_mul(r[j], weights[t][j]));
        }
    }
    const v128_t four =
        wasm_i32x4_add(draws, wasm_i32x4_add(wasm_i32x4_mul(indices_of(sums[0]), wasm_i32x4_splat(100)),
                                             wasm_i32x4_mul(indices_of(sums[1]), wasm_i32x4_splat(1000))));
    alignas(16) std::uint32_t fours[lanes];
    wasm_v128_store(fours, four);
    for (std::uint32_t left = passed; left != 0; left &= left - 1) {
        const auto l = static_cast<std::uint32_t>(std::countr_zero(left));
        if (!filter_passes(line, fours[l])) {
            passed &= ~(1U << l);
        }
    }
    if (passed == 0) {
        return true;
    }
    alignas(16) std::uint32_t words[start_words * lanes];
    for (std::size_t j = 1; j < start_words; ++j) {
        wasm_v128_store(words + j * lanes, r[j]);
    }
    return check_lanes(line, base, passed, lanes, words, fours, found);
}

} // namespace

bool search_run_simd128(const SearchLine &line, std::uint32_t first, std::uint32_t last, const Found &found)
{
    const LaneSteps steps = lane_steps(lanes);
    alignas(16) std::uint32_t words[start_words * lanes];
    alignas(16) std::uint32_t start_sums[filter_draws * lanes];
    start_lanes(first, lanes, words, start_sums);
    // The first word is the seed, which the lanes' place tells: no vector.
    v128_t r[start_words];
    v128_t word_steps_by[start_words];
    v128_t wraps_by[vector_draws][start_words];
    for (std::size_t j = 1; j < start_words; ++j) {
        r[j] = wasm_v128_load(words + j * lanes);
        word_steps_by[j] = wasm_i32x4_splat(static_cast<int>(steps.word[j]));
        for (std::size_t t = 0; t < vector_draws; ++t) {
            wraps_by[t][j] = wasm_i32x4_splat(static_cast<int>(steps.wrap[t][j]));
        }
    }
    v128_t sums[vector_draws];
    v128_t sum_steps[vector_draws];
    for (std::size_t t = 0; t < vector_draws; ++t) {
        sums[t] = wasm_v128_load(start_sums + t * lanes);
        sum_steps[t] = wasm_i32x4_splat(static_cast<int>(steps.sum[t]));
    }
    LaterWeights later{};
    for (std::size_t t = 0; t < later.size(); ++t) {
        for (std::size_t j = 0; j < start_words; ++j) {
            later[t][j] = wasm_i32x4_splat(static_cast<int>(draw_weights.rows[vector_draws + t][j]));
        }
    }
    const v128_t table = first_two_bits(line);
    const v128_t m = wasm_i32x4_splat(static_cast<int>(modulus));
    for (std::uint32_t base = first;;) {
        v128_t draws;
        std::uint32_t passed = passing(table, sums, draws);
        const std::uint64_t left = std::uint64_t{last} - base + 1;
        if (left < lanes) {
            passed &= (1U << left) - 1;
        }
        if (passed != 0 && !check_passed(line, base, passed, r, draws, later, found)) {
            return false;
        }
        if (left <= lanes) {
            return true;
        }
        base += lanes;
        // A word past m is the smaller of it and it less m, which wraps
        // round to a larger one otherwise; the lanes where the two are one
        // take m times the word's weight from each sum.
#pragma clang loop unroll(full)
        for (std::size_t j = 1; j < start_words; ++j) {
            const v128_t moved = wasm_i32x4_add(r[j], word_steps_by[j]);
            const v128_t less = wasm_i32x4_sub(moved, m);
            r[j] = wasm_u32x4_min(moved, less);
            const v128_t wraps = wasm_i32x4_eq(r[j], less);
            for (std::size_t t = 0; t < vector_draws; ++t) {
                sums[t] = wasm_i32x4_sub(sums[t], wasm_v128_and(wraps, wraps_by[t][j]));
            }
        }
        for (std::size_t t = 0; t < vector_draws; ++t) {
            sums[t] = wasm_i32x4_add(sums[t], sum_steps[t]);
        }
    }
}

} // namespace primepairs_detail

#endif
