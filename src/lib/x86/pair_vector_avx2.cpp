// The masks say where the digits are, 64 bytes at a time; every number of
// the block is converted at once, its value put where its last digit is;
// then each pair is looked up from its two last digits' places.
// This file: the AVX2 path, 32 bytes a register.
#include "cpu.h"

#if PRIMEPAIRS_X86_64

#include "pair_blocks.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace primepairs_detail {

namespace {

// Ten times each byte, for bytes up to 25.
PRIMEPAIRS_TARGET_AVX2 inline __m256i times_ten_avx2(__m256i v)
{
    return _mm256_add_epi8(_mm256_slli_epi16(v, 3), _mm256_add_epi8(v, v));
}

PRIMEPAIRS_TARGET_AVX2 inline std::uint32_t mask_avx2(__m256i m)
{
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

PRIMEPAIRS_TARGET_AVX2 inline std::uint32_t equal_mask_avx2(__m256i bytes, char c)
{
    return mask_avx2(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c)));
}

inline std::uint64_t join(std::uint32_t low, std::uint32_t high)
{
    return low | std::uint64_t{high} << 32U;
}

// The bytes of 32 lined up with those k before them, the 16 bytes before
// them being the high half of before.
template <int k> PRIMEPAIRS_TARGET_AVX2 inline __m256i back_avx2(__m256i bytes, __m256i before)
{
    return _mm256_alignr_epi8(bytes, before, 16 - k);
}

// The 16 bytes before each half of the block's two, zeros before the block.
PRIMEPAIRS_TARGET_AVX2 inline __m256i before_low_avx2(__m256i low)
{
    return _mm256_permute2x128_si256(low, low, 0x08);
}

PRIMEPAIRS_TARGET_AVX2 inline __m256i before_high_avx2(__m256i high, __m256i low)
{
    return _mm256_permute2x128_si256(high, low, 0x03);
}

// Each digit's value, and 0x80 for a space, a minus or any other byte below
// '0'.  A byte above '9' keeps an offset of 10 to 0x7F: it is a stop of the
// shape, and no number at or after it is taken.
PRIMEPAIRS_TARGET_AVX2 inline __m256i digit_values_avx2(__m256i offset)
{
    return _mm256_min_epu8(offset, _mm256_set1_epi8(static_cast<char>(0x80)));
}

// The number's two last digits' value, where its last digit is: tens from
// the byte before it where that is a digit (0x80, the mark of a space or a
// minus, is negative as a signed byte, and gives none).
PRIMEPAIRS_TARGET_AVX2 inline __m256i last_two_avx2(__m256i digits, __m256i before)
{
    const __m256i tens = _mm256_max_epi8(back_avx2<1>(digits, before), _mm256_setzero_si256());
    return _mm256_add_epi8(digits, times_ten_avx2(tens));
}

// The entries' offsets of 16 values.
PRIMEPAIRS_TARGET_AVX2 inline __m256i entry_offsets_avx2(__m256i values)
{
    const __m256i last = _mm256_set1_epi16(static_cast<short>(last_entry));
    return _mm256_slli_epi16(_mm256_min_epu16(values, last), entry_shift);
}

// The entries' offsets of the numbers ending at 32 bytes, from their
// digits, their last two digits' values and those of the bytes before.
// The hundreds and thousands are the last two of two bytes before, where
// those two bytes are digits; joined as 16-bit values.  (No blendv: GCC
// turns it into a comparison of chars with zero, which never holds where
// char is unsigned.)
PRIMEPAIRS_TARGET_AVX2 inline void entries_avx2(__m256i digits, __m256i digits_before, __m256i last_two,
                                                __m256i last_two_before, std::uint16_t *entries)
{
    const __m256i no_digit_among =
        _mm256_cmpgt_epi8(_mm256_setzero_si256(),
                          _mm256_or_si256(back_avx2<1>(digits, digits_before), back_avx2<2>(digits, digits_before)));
    const __m256i high_two = _mm256_andnot_si256(no_digit_among, back_avx2<2>(last_two, last_two_before));
    const __m256i low = _mm256_permute4x64_epi64(last_two, 0xD8);
    const __m256i high = _mm256_permute4x64_epi64(high_two, 0xD8);
    const __m256i weights = _mm256_set1_epi16(100 << 8 | 1);
    _mm256_store_si256(reinterpret_cast<__m256i *>(entries),
                       entry_offsets_avx2(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(low, high), weights)));
    _mm256_store_si256(reinterpret_cast<__m256i *>(entries + 16),
                       entry_offsets_avx2(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(low, high), weights)));
}

PRIMEPAIRS_TARGET_AVX2 inline void read_block_avx2(const char *p, Block &b)
{
    const __m256i low_bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i high_bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
    const __m256i nine = _mm256_set1_epi8(9);
    const __m256i low_offset = _mm256_sub_epi8(low_bytes, _mm256_set1_epi8('0'));
    const __m256i high_offset = _mm256_sub_epi8(high_bytes, _mm256_set1_epi8('0'));
    const __m256i low_is_digit = _mm256_cmpeq_epi8(_mm256_min_epu8(low_offset, nine), low_offset);
    const __m256i high_is_digit = _mm256_cmpeq_epi8(_mm256_min_epu8(high_offset, nine), high_offset);
    b.digits = join(mask_avx2(low_is_digit), mask_avx2(high_is_digit));
    b.spaces = join(equal_mask_avx2(low_bytes, ' '), equal_mask_avx2(high_bytes, ' '));
    b.minus = join(equal_mask_avx2(low_bytes, '-'), equal_mask_avx2(high_bytes, '-'));
    // Before the block, zeros: digits of value 0, which add nothing.  Only
    // a pair's start begins a block, so no number there has digits before.
    const __m256i low_digits = digit_values_avx2(low_offset);
    const __m256i high_digits = digit_values_avx2(high_offset);
    const __m256i low_digits_before = before_low_avx2(low_digits);
    const __m256i high_digits_before = before_high_avx2(high_digits, low_digits);
    const __m256i low_two = last_two_avx2(low_digits, low_digits_before);
    const __m256i high_two = last_two_avx2(high_digits, high_digits_before);
    entries_avx2(low_digits, low_digits_before, low_two, before_low_avx2(low_two), b.entries);
    entries_avx2(high_digits, high_digits_before, high_two, before_high_avx2(high_two, low_two), b.entries + 32);
}

PRIMEPAIRS_TARGET_AVX2 inline std::uint64_t line_feeds_avx2(const char *p)
{
    return join(equal_mask_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), '\n'),
                equal_mask_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32)), '\n'));
}

} // namespace

PRIMEPAIRS_TARGET_AVX2 PairRun take_pairs_avx2(const char *p, const char *end, char *text, std::size_t room)
{
    return take_pairs<read_block_avx2>(p, end, text, room);
}

PRIMEPAIRS_TARGET_AVX2 void take_lines_avx2(const char *p, const char *end, char *text, std::size_t room, LineRun &run)
{
    take_lines<read_block_avx2, line_feeds_avx2>(p, end, text, room, run);
}

} // namespace primepairs_detail

#endif
