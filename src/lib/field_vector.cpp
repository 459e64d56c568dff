// Sixteen pairs a round: the bytes are spread over the pairs that keep
// them (a pair thrown away takes none), multiplied by their primes, cut
// into digits, and each value's text ('-', four digits and a space, those
// it does not have left out) packed by a byte compress, a quarter of the
// round at a time.
#include "field_vector.h"

#include "cpu.h"
#include "prime_table.h"

#include <cstddef>
#include <cstdint>

#if PRIMEPAIRS_X86_64
#include <immintrin.h>
#endif

namespace primepairs_detail {

FieldPath best_field_path()
{
    return cpu_has_avx512_vbmi2() ? FieldPath::avx512_vbmi2 : FieldPath::scalar;
}

#if PRIMEPAIRS_X86_64

namespace {

#define PRIMEPAIRS_FIELD_TARGET "avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi2,popcnt"

// A value's text in a slot of 8 bytes: '-', the digits from the thousands
// down, a space; bytes 6 and 7 unused.  Where each slot byte of a quarter
// (8 values) comes from, in the two tables of the round's digits: the
// units of the 32 values, then the tens; the hundreds, then the thousands.
constexpr int units = 0;
constexpr int tens = 32;
constexpr int hundreds = 64;
constexpr int thousands = 96;

struct QuarterIndex {
    alignas(64) std::uint8_t at[64];
};

constexpr QuarterIndex make_quarter_index(int quarter)
{
    QuarterIndex index{};
    for (int k = 0; k < 8; ++k) {
        const int value = 8 * quarter + k;
        index.at[8 * k + 1] = static_cast<std::uint8_t>(thousands + value);
        index.at[8 * k + 2] = static_cast<std::uint8_t>(hundreds + value);
        index.at[8 * k + 3] = static_cast<std::uint8_t>(tens + value);
        index.at[8 * k + 4] = static_cast<std::uint8_t>(units + value);
    }
    return index;
}

constexpr QuarterIndex quarter_index[4] = {make_quarter_index(0), make_quarter_index(1), make_quarter_index(2),
                                           make_quarter_index(3)};

struct RoundConstants {
    // The table's primes, by index, in 16-bit lanes.
    alignas(64) std::int16_t primes[32];
    // Lanes 2j and 2j + 1, pair j's two values, both take pair j's byte.
    alignas(64) std::int16_t pair_of[32];
    // For each value of a quarter, its flags byte at each of its slot's bytes.
    alignas(64) std::uint8_t flags_of_slot[4][64];
    // The flag that keeps each byte of a slot: sign, thousands, hundreds,
    // tens, units, space.
    alignas(64) std::uint8_t bit_of_slot_byte[64];
};

constexpr RoundConstants make_round_constants()
{
    RoundConstants c{};
    for (std::size_t i = 0; i < prime_table.size(); ++i) {
        c.primes[i] = static_cast<std::int16_t>(prime_table[i]);
    }
    for (int i = 0; i < 32; ++i) {
        c.pair_of[i] = static_cast<std::int16_t>(i / 2);
    }
    for (int quarter = 0; quarter < 4; ++quarter) {
        for (int i = 0; i < 64; ++i) {
            c.flags_of_slot[quarter][i] = static_cast<std::uint8_t>(8 * quarter + i / 8);
        }
    }
    for (int i = 0; i < 64; ++i) {
        c.bit_of_slot_byte[i] = static_cast<std::uint8_t>(i % 8 < 6 ? 1U << static_cast<unsigned>(i % 8) : 0U);
    }
    return c;
}

constexpr RoundConstants round_constants = make_round_constants();

// Each slot's sign and space, blended in where the mask says.
constexpr std::uint64_t sign_and_space = 0x2121212121212121;

__attribute__((target(PRIMEPAIRS_FIELD_TARGET))) inline __m512i tenth(__m512i v)
{
    // Exact for every 16-bit value.
    return _mm512_srli_epi16(_mm512_mulhi_epu16(v, _mm512_set1_epi16(static_cast<short>(0xCCCD))), 3);
}

__attribute__((target(PRIMEPAIRS_FIELD_TARGET))) inline __m512i ascii_remainder(__m512i v, __m512i quotient)
{
    return _mm512_add_epi16(_mm512_sub_epi16(v, _mm512_mullo_epi16(quotient, _mm512_set1_epi16(10))),
                            _mm512_set1_epi16('0'));
}

// The low bytes of 32 words, then those of 32 more.  (The masked forms with
// every lane kept: GCC's plain ones warn of their own undefined start value.)
__attribute__((target(PRIMEPAIRS_FIELD_TARGET))) inline __m512i widen(__m256i low)
{
    return _mm512_maskz_inserti64x4(0xFF, _mm512_setzero_si512(), low, 0);
}

__attribute__((target(PRIMEPAIRS_FIELD_TARGET))) inline __m512i join_bytes(__m512i low, __m512i high)
{
    constexpr __mmask32 all = 0xFFFFFFFFU;
    return _mm512_maskz_inserti64x4(0xFF, widen(_mm512_maskz_cvtepi16_epi8(all, low)),
                                    _mm512_maskz_cvtepi16_epi8(all, high), 1);
}

} // namespace

__attribute__((target(PRIMEPAIRS_FIELD_TARGET))) FieldRun
write_fields_avx512(const std::uint8_t *at, const std::uint8_t *batch_end, std::size_t flags_offset,
                    const unsigned char *bytes, const unsigned char *end, char *text)
{
    const __m512i primes = _mm512_load_si512(round_constants.primes);
    const __m512i pair_of = _mm512_load_si512(round_constants.pair_of);
    const __m512i bit_of_slot_byte = _mm512_load_si512(round_constants.bit_of_slot_byte);
    // '-' at each slot's byte 0, ' ' at its byte 5.
    const __m512i signs_and_spaces = _mm512_set1_epi64(0x0000200000000000 | '-');
    while (batch_end - at >= round_indices && end - bytes >= round_bytes_left) {
        const __m256i indices = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
        const __m256i pair_flags = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + flags_offset));
        // A pair's flag is its first index's: pair j keeps a byte when bit 2j is set.
        const std::uint32_t kept_pairs = _pext_u32(_mm256_test_epi8_mask(pair_flags, pair_flags), 0x55555555U);
        const std::uint32_t kept = _pdep_u32(kept_pairs, 0x55555555U) * 3U; // by value
        // The byte of each pair that keeps one, in turn; sign-extended, as
        // each of its two values' factor.
        const __m128i pair_bytes = _mm_maskz_expand_epi8(static_cast<__mmask16>(kept_pairs),
                                                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes)));
        const __m512i factors = _mm512_permutexvar_epi16(pair_of, widen(_mm256_cvtepi8_epi16(pair_bytes)));
        const __m512i values =
            _mm512_mullo_epi16(factors, _mm512_permutexvar_epi16(_mm512_cvtepu8_epi16(indices), primes));
        const __m512i magnitude = _mm512_abs_epi16(values);
        // Each value's flags, the slot bytes it keeps: its sign where
        // negative, the digits it has, the units and the space; none for a
        // pair thrown away.
        __m512i flags = _mm512_set1_epi16(0x30);
        flags = _mm512_mask_add_epi16(flags, _mm512_movepi16_mask(values), flags, _mm512_set1_epi16(0x01));
        flags = _mm512_mask_add_epi16(flags, _mm512_cmpge_epu16_mask(magnitude, _mm512_set1_epi16(1000)), flags,
                                      _mm512_set1_epi16(0x02));
        flags = _mm512_mask_add_epi16(flags, _mm512_cmpge_epu16_mask(magnitude, _mm512_set1_epi16(100)), flags,
                                      _mm512_set1_epi16(0x04));
        flags = _mm512_mask_add_epi16(flags, _mm512_cmpge_epu16_mask(magnitude, _mm512_set1_epi16(10)), flags,
                                      _mm512_set1_epi16(0x08));
        const __m512i value_flags = widen(_mm512_maskz_cvtepi16_epi8(kept, flags));
        // The digits of the 32 values, as ASCII: units and tens, hundreds and thousands.
        const __m512i q1 = tenth(magnitude);
        const __m512i q2 = tenth(q1);
        const __m512i q3 = tenth(q2);
        const __m512i low_digits = join_bytes(ascii_remainder(magnitude, q1), ascii_remainder(q1, q2));
        const __m512i high_digits = join_bytes(ascii_remainder(q2, q3), _mm512_add_epi16(q3, _mm512_set1_epi16('0')));
        for (unsigned quarter = 0; quarter < 4; ++quarter) {
            const __m512i slots = _mm512_mask_blend_epi8(
                sign_and_space,
                _mm512_permutex2var_epi8(low_digits, _mm512_load_si512(quarter_index[quarter].at), high_digits),
                signs_and_spaces);
            const std::uint64_t mask = _mm512_test_epi8_mask(
                _mm512_maskz_permutexvar_epi8(~__mmask64{0}, _mm512_load_si512(round_constants.flags_of_slot[quarter]),
                                              value_flags),
                bit_of_slot_byte);
            _mm512_storeu_si512(text, _mm512_maskz_compress_epi8(mask, slots));
            text += _mm_popcnt_u64(mask);
        }
        at += round_indices;
        bytes += _mm_popcnt_u32(kept_pairs);
    }
    return {at, bytes, text};
}

#else

FieldRun write_fields_avx512(const std::uint8_t *at, const std::uint8_t * /*batch_end*/, std::size_t /*flags_offset*/,
                             const unsigned char *bytes, const unsigned char * /*end*/, char *text)
{
    return {at, bytes, text};
}

#endif

} // namespace primepairs_detail
