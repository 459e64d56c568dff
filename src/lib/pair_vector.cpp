// The masks say where the digits are, 64 bytes at a time; every number of
// the block is converted at once, its value put where its last digit is;
// then each pair is looked up from its two last digits' places.
#include "pair_vector.h"

#include "cpu.h"
#include "pair_lookup.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#if PRIMEPAIRS_X86_64
#include <immintrin.h>
#endif

namespace primepairs_detail {

DecodePath widest_decode_path()
{
    if (cpu_has_avx512()) {
        return DecodePath::avx512;
    }
    return cpu_has_avx2() ? DecodePath::avx2 : DecodePath::scalar;
}

DecodePath best_decode_path()
{
    return widest_decode_path();
}

#if PRIMEPAIRS_X86_64

namespace {

// What the bytes of a block of 64 are, bit i for byte i; and, at the place
// of each number's last digit, the offset in bytes of that number's entry
// in byte_factors (its value clamped to the last entry, which is empty).
struct Block {
    std::uint64_t digits;
    std::uint64_t spaces;
    std::uint64_t minus;
    alignas(64) std::uint16_t entries[64];
};

inline constexpr std::uint16_t last_entry = product_limit - 1;
static_assert((last_entry << entry_shift) <= 0xFFFF, "an entry's offset must fit 16 bits");

// Where the common shape stops: the first byte that is no digit, single
// space or minus sign just before a number's digits (a LF among them), or a
// fifth digit in a row.  Before it every number is an optional minus and
// one to four digits, each apart by one space.  With line_feeds, the shape
// of whole lines: a LF ends a line rather than stopping the shape, and a
// minus may start a line as it may start the block.
inline std::uint64_t stops_with(const Block &b, std::uint64_t line_feeds)
{
    const std::uint64_t other = ~(b.digits | b.spaces | b.minus | line_feeds);
    const std::uint64_t second_space = b.spaces & (b.spaces << 1U);
    const std::uint64_t d = b.digits;
    const std::uint64_t two = d & (d << 1U);
    const std::uint64_t fifth_digit = two & (two << 2U) & (d << 4U);
    // A minus must follow a space (or start the block or a line) and come before a digit.
    const std::uint64_t stray_minus = b.minus & ~(((b.spaces | line_feeds) << 1U) | 1U);
    const std::uint64_t bare_minus = b.minus & ~(d >> 1U);
    return other | second_space | fifth_digit | stray_minus | bare_minus;
}

inline std::uint64_t shape_stops(const Block &b)
{
    return stops_with(b, 0);
}

// The last digits of the numbers whose pair can be taken: those followed by
// a byte (a space) before the first stop.
inline std::uint64_t usable_ends(const Block &b)
{
    const std::uint64_t stops = shape_stops(b);
    const std::uint64_t before_first_stop = ~stops & (stops - 1); // all 64 with no stop
    return b.digits & ~(b.digits >> 1U) & (before_first_stop >> 1U);
}

// The last digits of the numbers with a minus before them: a bit added at a
// number's first digit carries through its digits to the byte after them.
inline std::uint64_t negative_ends(const Block &b)
{
    const std::uint64_t negative_starts = (b.minus << 1U) & b.digits;
    return ((b.digits + negative_starts) & ~b.digits) >> 1U;
}

// Bit i set when an odd number of the bits up to i are: carry-less
// multiplication by all ones.
__attribute__((target("pclmul,sse2"))) inline std::uint64_t prefix_parity(std::uint64_t bits)
{
    const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(bits)),
                                                 _mm_set1_epi8(static_cast<char>(0xFF)), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
}

// The ends, but those of the first pair whose numbers' signs differ and of
// every pair after it.  Within a pair, from its first number's end up to
// its second's, the ends' parity is odd; a bit added at the first end
// carries to the second.
__attribute__((target("pclmul,sse2"))) inline std::uint64_t ends_of_one_sign(std::uint64_t ends, std::uint64_t negative)
{
    const std::uint64_t within = prefix_parity(ends);
    const std::uint64_t seconds = ends & ~within;
    const std::uint64_t first_negative = (within + (ends & within & negative)) & seconds;
    const std::uint64_t differ = (first_negative ^ negative) & seconds;
    return ends & ((differ & (0 - differ)) - 1);
}

// The byte of the pair whose numbers end at the lowest bits of ends and
// of rest, or -1 when they are no pair.
inline int pair_byte(const Block &block, std::uint64_t negative, std::uint64_t ends, std::uint64_t rest)
{
    const auto first = static_cast<unsigned>(std::countr_zero(ends));
    const std::size_t first_offset = block.entries[first];
    const std::size_t second_offset = block.entries[std::countr_zero(rest)];
    const std::uint32_t bit = shared_bit(entry_at(first_offset), entry_at(second_offset));
    const std::uint32_t sign = sign_mask(static_cast<std::uint32_t>(negative >> first) & 1U);
    const int byte = signed_byte(bit, sign);
    if (!is_small_magnitude(bit) || first_offset == second_offset) {
        return rare_pair_byte(bit, first_offset, second_offset, sign != 0);
    }
    return byte;
}

template <void (*read_block)(const char *, Block &)>
[[gnu::always_inline]] inline PairRun take_pairs(const char *p, const char *end, char *text, std::size_t room)
{
    char *out = text;
    char *const out_end = text + room;
    Block block;
    while (end - p >= vector_lookahead) {
        // A pair takes 4 bytes at least ("0 0 "): a block gives 16 bytes at most.
        if (out_end - out < 16) {
            break;
        }
        read_block(p, block);
        const std::uint64_t negative = negative_ends(block);
        const std::uint64_t usable = ends_of_one_sign(usable_ends(block), negative);
        // The ends from the first pair not taken on.
        std::uint64_t ends = usable;
        for (;;) {
            const std::uint64_t rest = ends & (ends - 1);
            if (rest == 0) {
                break;
            }
            const int byte = pair_byte(block, negative, ends, rest);
            if (byte < 0) {
                break;
            }
            *out++ = static_cast<char>(byte);
            ends = rest & (rest - 1);
        }
        // The next pair starts two bytes after the last taken.
        const std::uint64_t taken = usable & ~ends;
        if (taken == 0) {
            break;
        }
        p += std::bit_width(taken) + 1;
    }
    return {p, static_cast<std::size_t>(out - text)};
}

// Writes the bytes of the pairs whose numbers end at ends, one line's, at
// out, and moves out past them; false, with out left where it was, when
// one is no pair.
inline bool take_line_pairs(const Block &block, std::uint64_t negative, std::uint64_t ends, char *&out)
{
    char *at = out;
    while (ends != 0) {
        const std::uint64_t rest = ends & (ends - 1);
        const int byte = rest != 0 ? pair_byte(block, negative, ends, rest) : -1;
        if (byte < 0) {
            return false;
        }
        *at++ = static_cast<char>(byte);
        ends = rest & (rest - 1);
    }
    out = at;
    return true;
}

// The whole lines of one block: those whose LF comes before the first stop
// of the lines' shape, each taken while its pairs are good.  A line with
// a number left without a pair, or with a pair whose signs differ, which
// keeps the end of its first number alone, has an odd count of usable ends
// and is no line taken: its last end finds no second.
template <void (*read_block)(const char *, Block &), std::uint64_t (*read_line_feeds)(const char *)>
[[gnu::always_inline]] inline void take_lines(const char *p, const char *end, char *text, std::size_t room,
                                              LineRun &run)
{
    run.stop = p;
    run.lines = 0;
    if (end - p < vector_lookahead || room < block_text_most) {
        return;
    }
    // A line longer than the block costs a look for its LF, not a block.
    const std::uint64_t line_feeds = read_line_feeds(p);
    if (line_feeds == 0) {
        return;
    }
    Block block;
    read_block(p, block);
    const std::uint64_t stops = stops_with(block, line_feeds);
    const std::uint64_t before_first_stop = ~stops & (stops - 1);
    const std::uint64_t negative = negative_ends(block);
    const std::uint64_t ends = block.digits & ~(block.digits >> 1U) & (before_first_stop >> 1U);
    char *out = text;
    // The ends of the lines not taken yet.
    std::uint64_t pending = ends_of_one_sign(ends, negative);
    // Counted here, not in run, which the bytes written might alias.
    std::size_t lines = 0;
    for (std::uint64_t whole = line_feeds & before_first_stop; whole != 0; whole &= whole - 1) {
        const auto line_feed = static_cast<unsigned>(std::countr_zero(whole));
        const std::uint64_t from_line_feed = ~std::uint64_t{0} << line_feed;
        const std::uint64_t line_ends = pending & ~from_line_feed;
        pending &= from_line_feed;
        if (!take_line_pairs(block, negative, line_ends, out)) {
            break;
        }
        run.text_ends[lines] = static_cast<std::uint8_t>(out - text);
        run.next_starts[lines] = static_cast<std::uint8_t>(line_feed + 1);
        ++lines;
    }
    run.lines = lines;
    run.stop = lines != 0 ? p + run.next_starts[lines - 1] : p;
}

// Ten times each byte, for bytes up to 25.
__attribute__((target("avx2"))) inline __m256i times_ten_avx2(__m256i v)
{
    return _mm256_add_epi8(_mm256_slli_epi16(v, 3), _mm256_add_epi8(v, v));
}

__attribute__((target("avx2"))) inline std::uint32_t mask_avx2(__m256i m)
{
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

__attribute__((target("avx2"))) inline std::uint32_t equal_mask_avx2(__m256i bytes, char c)
{
    return mask_avx2(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c)));
}

inline std::uint64_t join(std::uint32_t low, std::uint32_t high)
{
    return low | std::uint64_t{high} << 32U;
}

// The bytes of 32 lined up with those k before them, the 16 bytes before
// them being the high half of before.
template <int k> __attribute__((target("avx2"))) inline __m256i back_avx2(__m256i bytes, __m256i before)
{
    return _mm256_alignr_epi8(bytes, before, 16 - k);
}

// The 16 bytes before each half of the block's two, zeros before the block.
__attribute__((target("avx2"))) inline __m256i before_low_avx2(__m256i low)
{
    return _mm256_permute2x128_si256(low, low, 0x08);
}

__attribute__((target("avx2"))) inline __m256i before_high_avx2(__m256i high, __m256i low)
{
    return _mm256_permute2x128_si256(high, low, 0x03);
}

// Each digit's value, and 0x80 for a space, a minus or any other byte below
// '0'.  A byte above '9' keeps an offset of 10 to 0x7F: it is a stop of the
// shape, and no number at or after it is taken.
__attribute__((target("avx2"))) inline __m256i digit_values_avx2(__m256i offset)
{
    return _mm256_min_epu8(offset, _mm256_set1_epi8(static_cast<char>(0x80)));
}

// The number's two last digits' value, where its last digit is: tens from
// the byte before it where that is a digit (0x80, the mark of a space or a
// minus, is negative as a signed byte, and gives none).
__attribute__((target("avx2"))) inline __m256i last_two_avx2(__m256i digits, __m256i before)
{
    const __m256i tens = _mm256_max_epi8(back_avx2<1>(digits, before), _mm256_setzero_si256());
    return _mm256_add_epi8(digits, times_ten_avx2(tens));
}

// The entries' offsets of 16 values.
__attribute__((target("avx2"))) inline __m256i entry_offsets_avx2(__m256i values)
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
__attribute__((target("avx2"))) inline void entries_avx2(__m256i digits, __m256i digits_before, __m256i last_two,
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

__attribute__((target("avx2"))) inline void read_block_avx2(const char *p, Block &b)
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

__attribute__((target("avx2"))) inline std::uint64_t line_feeds_avx2(const char *p)
{
    return join(equal_mask_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), '\n'),
                equal_mask_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32)), '\n'));
}

__attribute__((target("avx512bw"))) inline __m512i times_ten_avx512(__m512i v)
{
    return _mm512_add_epi8(_mm512_slli_epi16(v, 3), _mm512_add_epi8(v, v));
}

// The bytes lined up with those k before them, zeros before the block.
// (The masked forms with every lane kept: GCC's plain ones warn of their
// own undefined start value.)
template <int k> __attribute__((target("avx512bw"))) inline __m512i back_avx512(__m512i bytes)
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

__attribute__((target("avx512bw,avx512vl"))) inline PackedConstants packed_constants()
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
__attribute__((target("avx512bw,avx512vbmi2,popcnt"))) inline __m512i pack_ends_avx512(__m512i low, __m512i high,
                                                                                       std::uint64_t ends)
{
    const __m512i packed_low = _mm512_maskz_compress_epi16(static_cast<__mmask32>(ends), low);
    const __m512i packed_high = _mm512_maskz_compress_epi16(static_cast<__mmask32>(ends >> 32U), high);
    const auto count = static_cast<std::size_t>(std::popcount(static_cast<std::uint32_t>(ends)));
    return _mm512_permutex2var_epi16(packed_low, _mm512_load_si512(merge_indexes[count].lanes), packed_high);
}

// In each 64-bit lane, all ones below the lowest set bit: its place is the
// count of them, 64 for none.
__attribute__((target("avx512f"))) inline __m512i below_lowest_avx512(__m512i v, const PackedConstants &c)
{
    return _mm512_maskz_andnot_epi64(0xFF, v, _mm512_add_epi64(v, c.all_ones));
}

// The 64 bits at each of eight offsets in bytes from at.  (The masked form
// with every lane kept: GCC's plain one warns of its own undefined start
// value.)
__attribute__((target("avx512f"))) inline __m512i gather_avx512(__m256i offsets, const long long *at)
{
    return _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), 0xFF, offsets, at, 1);
}

// The bytes of eight pairs, their offsets (without signs) in the 32-bit
// lanes of firsts and seconds, in the low byte of each 64-bit lane; and the
// pairs that are good.
__attribute__((target("avx512f,avx512vl,avx512vpopcntdq"))) inline __mmask8
pair_bytes_avx512(__m256i firsts, __m256i seconds, __mmask8 negative, const PackedConstants &c, __m512i &bytes)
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
__attribute__((target("avx512bw"))) inline void entry_offsets_of_avx512(__m512i offset, std::uint64_t d,
                                                                        const PackedConstants &c, __m512i &low_entries,
                                                                        __m512i &high_entries)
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
__attribute__((target("bmi2,popcnt"))) inline std::uint64_t last_of_pairs(std::uint64_t ends)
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
__attribute__((target("avx512bw,avx512vl,avx512vbmi,avx512vpopcntdq"))) inline unsigned
store_pair_bytes_avx512(__m512i ordered, std::uint32_t signs, const PackedConstants &c, char *out)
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

__attribute__((target("avx2,bmi,bmi2,pclmul"))) PairRun take_pairs_avx2(const char *p, const char *end, char *text,
                                                                        std::size_t room)
{
    return take_pairs<read_block_avx2>(p, end, text, room);
}

__attribute__((target("avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx512vpopcntdq,bmi,bmi2,popcnt,pclmul"))) PairRun
take_pairs_avx512(const char *p, const char *end, char *text, std::size_t room)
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

__attribute__((target("avx2,bmi,bmi2,pclmul"))) void take_lines_avx2(const char *p, const char *end, char *text,
                                                                     std::size_t room, LineRun &run)
{
    take_lines<read_block_avx2, line_feeds_avx2>(p, end, text, room, run);
}

#else

PairRun take_pairs_avx2(const char *p, const char * /*end*/, char * /*text*/, std::size_t /*room*/)
{
    return {p, 0};
}

PairRun take_pairs_avx512(const char *p, const char * /*end*/, char * /*text*/, std::size_t /*room*/)
{
    return {p, 0};
}

void take_lines_avx2(const char *p, const char * /*end*/, char * /*text*/, std::size_t /*room*/, LineRun &run)
{
    run.stop = p;
    run.lines = 0;
}

#endif

} // namespace primepairs_detail
