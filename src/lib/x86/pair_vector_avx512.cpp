// The masks say where the digits are, 64 bytes at a time; every number of
// the block is converted at once, its value put where its last digit is;
// then each pair is looked up from its two last digits' places.
// This file: the AVX-512 path, a block a register, its pairs eight at a time.
#include "cpu.h"

#if PRIMEPAIRS_X86_64

#include "pair_blocks.h"

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace primepairs_detail {

namespace {

PRIMEPAIRS_TARGET_AVX512 inline __m512i times_ten_avx512(__m512i v)
{
    return _mm512_add_epi8(_mm512_slli_epi16(v, 3), _mm512_add_epi8(v, v));
}

// The bytes lined up with those k before them, zeros before the block.
// (The masked forms with every lane kept: GCC's plain ones warn of their
// own undefined start value.)
template <int k> PRIMEPAIRS_TARGET_AVX512 inline __m512i back_avx512(__m512i bytes)
{
    const __m512i before = _mm512_maskz_alignr_epi64(0xFF, bytes, _mm512_setzero_si512(), 6);
    return _mm512_alignr_epi8(bytes, before, 16 - k);
}

// The pairs of a block decoded all at once, for CPUs with AVX-512's word
// compress (VBMI2) and population count (VPOPCNTDQ): the entries' offsets
// at the numbers' ends are packed together, firsts apart from seconds, the
// entries gathered eight pairs at a time and the shared bit counted in
// each lane, with no branch but on whether all were good.

// Where each 16-bit lane of the packed ends comes from when the block's
// first 32 bytes hold count of them.  Packed, pair k's first end is the
// 2k-th and its second the next; they are laid out firsts, then seconds,
// of pairs 0 to 7, then of 8 to 15.  End j is the low half's j while j is
// below count, then the high half's from 0 (the second source's lanes
// counting from 32).
struct alignas(64) MergeIndex {
    std::uint16_t lanes[32];
};

constexpr std::array<MergeIndex, 33> make_merge_indexes()
{
    std::array<MergeIndex, 33> indexes{};
    for (std::size_t count = 0; count <= 32; ++count) {
        for (std::size_t i = 0; i < 32; ++i) {
            const std::size_t eight = i / 16 * 8 + i % 8;
            const std::size_t end = 2 * eight + i % 16 / 8;
            indexes.at(count).lanes[i] = static_cast<std::uint16_t>(end < count ? end : 32 + end - count);
        }
    }
    return indexes;
}

inline constexpr std::array<MergeIndex, 33> merge_indexes = make_merge_indexes();

// The constants of the loop, made once before it.
struct PackedConstants {
    __m512i zero_digit;
    __m512i nine;
    __m512i space;
    __m512i minus;
    __m512i all_ones;
    __m512i small_mask; // 127 in each 64-bit lane
    __m512i byte_128;
    __m512i last; // last_entry in each 16-bit lane
    __m512i weights;
    __m512i order;
    __m512i low_bytes;
};

PRIMEPAIRS_TARGET_AVX512 inline PackedConstants packed_constants()
{
    return {_mm512_set1_epi8('0'), _mm512_set1_epi8(9), _mm512_set1_epi8(' '), _mm512_set1_epi8('-'),
            _mm512_set1_epi64(-1), _mm512_set1_epi64(127), _mm512_set1_epi64(128),
            _mm512_set1_epi16(static_cast<short>(last_entry)), _mm512_set1_epi16(100 << 8 | 1),
            _mm512_set_epi64(7, 3, 6, 2, 5, 1, 4, 0),
            // The lowest byte of each 64-bit lane.
            _mm512_set_epi64(0, 0, 0, 0, 0, 0, 0, 0x3830282018100800)};
}

// The packed offsets of the ends, in 16-bit lanes, as merge_indexes lays
// them out; from the offsets of the block's 64 bytes (low: bytes 0 to 31,
// high: 32 to 63) at the bits of ends.
PRIMEPAIRS_TARGET_AVX512 inline __m512i pack_ends_avx512(__m512i low, __m512i high, std::uint64_t ends)
{
    const __m512i packed_low = _mm512_maskz_compress_epi16(static_cast<__mmask32>(ends), low);
    const __m512i packed_high = _mm512_maskz_compress_epi16(static_cast<__mmask32>(ends >> 32U), high);
    const auto count = static_cast<std::size_t>(std::popcount(static_cast<std::uint32_t>(ends)));
    return _mm512_permutex2var_epi16(packed_low, _mm512_load_si512(merge_indexes[count].lanes), packed_high);
}

// In each 64-bit lane, all ones below the lowest set bit: its place is the
// count of them, 64 for none.
PRIMEPAIRS_TARGET_AVX512 inline __m512i below_lowest_avx512(__m512i v, const PackedConstants &c)
{
    return _mm512_maskz_andnot_epi64(0xFF, v, _mm512_add_epi64(v, c.all_ones));
}

// The 64 bits at each of eight offsets in bytes from at.  (The masked form
// with every lane kept: GCC's plain one warns of its own undefined start
// value.)
PRIMEPAIRS_TARGET_AVX512 inline __m512i gather_avx512(__m256i offsets, const long long *at)
{
    return _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), 0xFF, offsets, at, 1);
}

// The bytes of eight pairs, their offsets (without signs) in the 32-bit
// lanes of firsts and seconds, in the low byte of each 64-bit lane; and the
// pairs that are good.
PRIMEPAIRS_TARGET_AVX512 inline __mmask8 pair_bytes_avx512(__m256i firsts, __m256i seconds, __mmask8 negative,
                                                           const PackedConstants &c, __m512i &bytes)
{
    const auto *const table = reinterpret_cast<const long long *>(byte_factors.data());
    const __m512i low = _mm512_and_si512(gather_avx512(firsts, table), gather_avx512(seconds, table));
    const __m512i high = _mm512_and_si512(gather_avx512(firsts, table + 1), gather_avx512(seconds, table + 1));
    // As shared_bit: the low half's place, or 64 and the high half's, which
    // counts only where the low half has none (its top bit below its lowest).
    const __m512i below_low = below_lowest_avx512(low, c);
    const __m512i low_empty = _mm512_maskz_srai_epi64(0xFF, below_low, 63);
    const __m512i bit = _mm512_add_epi64(
        _mm512_popcnt_epi64(below_low), _mm512_popcnt_epi64(_mm512_and_si512(below_lowest_avx512(high, c), low_empty)));
    const __mmask8 differ = _mm256_cmpneq_epi32_mask(firsts, seconds);
    const __mmask8 zeros = _mm256_testn_epi32_mask(_mm256_or_si256(firsts, seconds), _mm256_or_si256(firsts, seconds));
    const __mmask8 small = _mm512_test_epi64_mask(bit, c.small_mask);
    // Bit 0 is 128, a byte only when negative; 0 0 is the byte 0.
    const __mmask8 is_128 = _mm512_mask_testn_epi64_mask(negative, bit, bit);
    const __m512i magnitude = _mm512_mask_mov_epi64(bit, is_128, c.byte_128);
    const __m512i value = _mm512_mask_sub_epi64(magnitude, negative, _mm512_setzero_si512(), magnitude);
    bytes = _mm512_maskz_mov_epi64(static_cast<__mmask8>(~zeros), value);
    return static_cast<__mmask8>(((small | is_128) & differ) | zeros);
}

// The entries' offsets of the numbers ending at each byte of the block, as
// read_block_avx2 makes them, kept in registers: bytes 0 to 31 in low,
// 32 to 63 in high.
PRIMEPAIRS_TARGET_AVX512 inline void entry_offsets_of_avx512(__m512i offset, std::uint64_t d, const PackedConstants &c,
                                                             __m512i &low_entries, __m512i &high_entries)
{
    const __m512i digits = _mm512_maskz_mov_epi8(d, offset);
    const __m512i last_two = _mm512_add_epi8(digits, times_ten_avx512(back_avx512<1>(digits)));
    const __m512i high_two = _mm512_maskz_mov_epi8((d << 1U) & (d << 2U), back_avx512<2>(last_two));
    const __m512i low = _mm512_maskz_permutexvar_epi64(0xFF, c.order, last_two);
    const __m512i high = _mm512_maskz_permutexvar_epi64(0xFF, c.order, high_two);
    low_entries = _mm512_slli_epi16(
        _mm512_min_epu16(_mm512_maddubs_epi16(_mm512_unpacklo_epi8(low, high), c.weights), c.last), entry_shift);
    high_entries = _mm512_slli_epi16(
        _mm512_min_epu16(_mm512_maddubs_epi16(_mm512_unpackhi_epi8(low, high), c.weights), c.last), entry_shift);
}

// The last end of the whole pairs of ends, the second of the last pair;
// 0 when there is none.
PRIMEPAIRS_TARGET_AVX512 inline std::uint64_t last_of_pairs(std::uint64_t ends)
{
    const auto count = static_cast<unsigned>(std::popcount(ends) & ~1);
    return _pdep_u64(std::uint64_t{count != 0} << ((count - 1) & 63U), ends);
}

// (GCC 12 warns that the casts to a half and a quarter of a register use
// the undefined start value of their own code; they use none of it.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Eight pairs' bytes, from the 16-bit lanes 16 * half to 16 * half + 15 of
// the packed offsets (firsts, then seconds) and bit k of signs for pair k,
// stored at out; the pairs that are good.
template <int half>
PRIMEPAIRS_TARGET_AVX512 inline unsigned store_pair_bytes_avx512(__m512i ordered, std::uint32_t signs,
                                                                 const PackedConstants &c, char *out)
{
    const __m512i offsets = _mm512_maskz_cvtepu16_epi32(0xFFFF, _mm512_maskz_extracti64x4_epi64(0xFF, ordered, half));
    __m512i values;
    const __mmask8 good =
        pair_bytes_avx512(_mm512_castsi512_si256(offsets), _mm512_maskz_extracti64x4_epi64(0xFF, offsets, 1),
                          static_cast<__mmask8>(signs >> (8U * half)), c, values);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out),
                     _mm512_castsi512_si128(_mm512_maskz_permutexvar_epi8(~__mmask64{0}, c.low_bytes, values)));
    return good;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

} // namespace

PRIMEPAIRS_TARGET_AVX512 PairRun take_pairs_avx512(const char *p, const char *end, char *text, std::size_t room)
{
    const PackedConstants c = packed_constants();
    char *out = text;
    char *const out_end = text + room;
    while (end - p >= vector_lookahead && out_end - out >= static_cast<std::ptrdiff_t>(block_text_most)) {
        const __m512i bytes = _mm512_loadu_si512(p);
        const __m512i offset = _mm512_sub_epi8(bytes, c.zero_digit);
        Block b;
        b.digits = _mm512_cmple_epu8_mask(offset, c.nine);
        b.spaces = _mm512_cmpeq_epi8_mask(bytes, c.space);
        b.minus = _mm512_cmpeq_epi8_mask(bytes, c.minus);
        const std::uint64_t negative = negative_ends(b);
        const std::uint64_t ends = usable_ends(b);
        // Where the next block starts, worked out the short way, from the
        // digits followed by a space: the long way's ends, in the common
        // shape, are these, and the next block need not wait for it.
        const std::uint64_t likely_ends = b.digits & (b.spaces >> 1U);
        auto likely_step = static_cast<std::ptrdiff_t>(std::bit_width(last_of_pairs(likely_ends)) + 1);
        // Opaque, so that the compiler cannot work it out from ends instead
        // where the two are equal.
        asm("" : "+r"(likely_step));
        const auto pairs = static_cast<unsigned>(std::popcount(ends) / 2);
        if (pairs == 0) {
            break;
        }
        __m512i low_entries;
        __m512i high_entries;
        entry_offsets_of_avx512(offset, b.digits, c, low_entries, high_entries);
        const __m512i ordered = pack_ends_avx512(low_entries, high_entries, ends);
        // Bit k for pair k: its first number's sign, and whether its
        // second's differs, which makes it no pair.
        const std::uint64_t signs = _pext_u64(negative, ends);
        const auto first_signs = static_cast<std::uint32_t>(_pext_u64(signs, 0x5555555555555555));
        const auto mixed = first_signs ^ static_cast<std::uint32_t>(_pext_u64(signs, 0xAAAAAAAAAAAAAAAA));
        unsigned good = store_pair_bytes_avx512<0>(ordered, first_signs, c, out);
        if (pairs > 8) {
            good |= store_pair_bytes_avx512<1>(ordered, first_signs, c, out + 8) << 8U;
        }
        good &= ~mixed;
        const unsigned wanted = (1U << pairs) - 1;
        if ((good & wanted) != wanted) {
            // Up to the first pair that is no good one.
            const auto taken = static_cast<unsigned>(std::countr_zero(~good));
            out += taken;
            p += taken == 0 ? 0 : std::countr_zero(_pdep_u64(std::uint64_t{1} << (2 * taken - 1), ends)) + 2;
            break;
        }
        out += pairs;
        // The next pair starts two bytes after the last taken.
        if (ends == likely_ends) [[likely]] {
            p += likely_step;
        } else {
            p += std::bit_width(last_of_pairs(ends)) + 1;
        }
    }
    return {p, static_cast<std::size_t>(out - text)};
}

} // namespace primepairs_detail

#endif
