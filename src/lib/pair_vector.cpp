// The masks say where the digits are, 64 bytes at a time; each number's
// digits are then converted four at a time in one 32-bit word.
#include "pair_vector.h"

#include "cpu.h"
#include "pair_lookup.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if PRIMEPAIRS_X86_64
#include <immintrin.h>
#endif

namespace primepairs_detail {

DecodePath best_decode_path()
{
    if (cpu_has_avx512_bw()) {
        return DecodePath::avx512;
    }
    return cpu_has_avx2() ? DecodePath::avx2 : DecodePath::scalar;
}

#if PRIMEPAIRS_X86_64

namespace {

// Where the bytes of a block of 64 are what: bit i for byte i.
struct Masks {
    std::uint64_t digits;
    std::uint64_t spaces;
    std::uint64_t minus;
    std::uint64_t line_ends;
};

// The bytes of the block from the first that breaks the common shape on:
// anything but digits, single spaces, minus signs just before a number's
// digits and LFs; a fifth digit in a row.  Then every number before it is
// an optional minus and one to four digits, each pair apart by one space.
inline std::uint64_t shape_breaks(const Masks &m)
{
    const std::uint64_t other = ~(m.digits | m.spaces | m.minus | m.line_ends);
    const std::uint64_t second_space = m.spaces & (m.spaces << 1U);
    const std::uint64_t d = m.digits;
    const std::uint64_t fifth_digit = d & (d << 1U) & (d << 2U) & (d << 3U) & (d << 4U);
    // A minus must follow a space (or start the block) and come before a digit.
    const std::uint64_t stray_minus = m.minus & ~((m.spaces << 1U) | 1U);
    const std::uint64_t bare_minus = m.minus & ~(d >> 1U);
    return other | second_space | fifth_digit | stray_minus | bare_minus;
}

// The value of the len (1 to 4) digits at first, in the low 16 bits, and of
// those at second, in the high 32: loaded with the bytes after them, which
// the shifts drop, the first digit the most significant; both converted
// together, four digits a half.
inline std::uint64_t pair_values(const char *first, unsigned first_len, const char *second, unsigned second_len)
{
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::memcpy(&a, first, sizeof a);
    std::memcpy(&b, second, sizeof b);
    a <<= 8 * (4 - first_len);
    b <<= 8 * (4 - second_len);
    std::uint64_t v = a | std::uint64_t{b} << 32U;
    v &= 0x0F0F0F0F0F0F0F0FU;
    v = (v * 10 + (v >> 8U)) & 0x00FF00FF00FF00FFU;
    return (v * 100 + (v >> 16U)) & 0x0000FFFF0000FFFFU;
}

template <Masks (*classify)(const char *)>
[[gnu::always_inline]] inline PairRun take_pairs(const char *p, const char *end, char *text, std::size_t room)
{
    PairRun run{p, 0};
    char *out = text;
    char *const out_end = text + room;
    while (end - p >= vector_lookahead) {
        // A pair takes 4 bytes at least ("0 0 "): a block gives 16 bytes at most.
        if (out_end - out < 16) {
            break;
        }
        const Masks m = classify(p);
        // Pairs are taken up to the first break or LF.
        const auto valid = static_cast<unsigned>(std::countr_zero(shape_breaks(m) | m.line_ends));
        std::uint64_t starts = m.digits & ~(m.digits << 1U);
        std::uint64_t ends = m.digits & ~(m.digits >> 1U);
        const std::uint64_t minus_before = m.minus << 1U;
        unsigned next = 0; // where the next pair starts
        for (;;) {
            const auto first_start = static_cast<unsigned>(std::countr_zero(starts));
            const auto first_end = static_cast<unsigned>(std::countr_zero(ends));
            starts &= starts - 1;
            ends &= ends - 1;
            const auto second_start = static_cast<unsigned>(std::countr_zero(starts));
            const auto second_end = static_cast<unsigned>(std::countr_zero(ends));
            starts &= starts - 1;
            ends &= ends - 1;
            // The byte after the pair must be a space among the valid
            // bytes; a pair a LF ends is left to the scalar path.
            // With fewer than two numbers left, the counts are 64: past
            // the valid bytes, and no place to shift by.
            const unsigned follower = second_end + 1;
            if (follower >= valid) {
                break;
            }
            const std::uint64_t first_sign = minus_before >> first_start;
            const std::uint64_t second_sign = minus_before >> second_start;
            if (((first_sign ^ second_sign) & 1U) != 0) {
                break;
            }
            const auto negative = static_cast<std::uint32_t>(first_sign & 1U);
            const std::uint64_t values = pair_values(p + first_start, first_end + 1 - first_start, p + second_start,
                                                     second_end + 1 - second_start);
            const int byte = lookup_pair_byte(static_cast<std::uint32_t>(values & 0xFFFFU),
                                              static_cast<std::uint32_t>(values >> 32U), negative != 0);
            if (byte < 0) {
                break;
            }
            *out++ = static_cast<char>(byte);
            next = follower + 1;
        }
        if (next == 0) {
            break;
        }
        p += next;
    }
    run.stop = p;
    run.bytes = static_cast<std::size_t>(out - text);
    return run;
}

// 32 bytes' masks, by 32-bit halves.
__attribute__((target("avx2"))) inline std::uint32_t equal_mask_32(__m256i bytes, char c)
{
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c))));
}

__attribute__((target("avx2"))) inline std::uint32_t digit_mask_32(__m256i bytes)
{
    const __m256i offset = _mm256_sub_epi8(bytes, _mm256_set1_epi8('0'));
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(offset, _mm256_set1_epi8(9)), offset)));
}

__attribute__((target("avx2"))) inline Masks classify_avx2(const char *p)
{
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
    const auto join = [](std::uint32_t l, std::uint32_t h) { return l | std::uint64_t{h} << 32U; };
    return {join(digit_mask_32(low), digit_mask_32(high)), join(equal_mask_32(low, ' '), equal_mask_32(high, ' ')),
            join(equal_mask_32(low, '-'), equal_mask_32(high, '-')),
            join(equal_mask_32(low, '\n'), equal_mask_32(high, '\n'))};
}

__attribute__((target("avx512bw"))) inline Masks classify_avx512(const char *p)
{
    const __m512i bytes = _mm512_loadu_si512(p);
    const __m512i offset = _mm512_sub_epi8(bytes, _mm512_set1_epi8('0'));
    return {_mm512_cmple_epu8_mask(offset, _mm512_set1_epi8(9)), _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(' ')),
            _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('-')),
            _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'))};
}

} // namespace

__attribute__((target("avx2,bmi,bmi2"))) PairRun take_pairs_avx2(const char *p, const char *end, char *text,
                                                                 std::size_t room)
{
    return take_pairs<classify_avx2>(p, end, text, room);
}

__attribute__((target("avx512bw,bmi,bmi2"))) PairRun take_pairs_avx512(const char *p, const char *end, char *text,
                                                                       std::size_t room)
{
    return take_pairs<classify_avx512>(p, end, text, room);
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

#endif

} // namespace primepairs_detail
