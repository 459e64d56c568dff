#include <primepairs/transform.h>

#include "prime_table.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Every product of a byte and a table prime lies strictly between
// -product_limit and product_limit, so formatting one is a look-up, indexed
// by the value plus field_offset; the table covers one value more above,
// which makes its size a power of two, so that one test of two indices
// ORed together tells whether both are in it.  Each entry holds the sign,
// the digits and the space after them in its low bytes, in the order they
// are written, and the field's length in its top byte.
constexpr std::uint32_t field_offset = product_limit - 1;
constexpr std::uint32_t field_count = 2 * product_limit;
static_assert(std::has_single_bit(field_count), "indices are tested together by their bits");

constexpr std::uint64_t make_field(std::int32_t value)
{
    char digits[8] = {};
    std::uint32_t length = 0;
    auto rest = static_cast<std::uint32_t>(value < 0 ? -value : value);
    do {
        digits[length++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0) {
        digits[length++] = '-';
    }
    std::uint64_t field = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        field |= std::uint64_t{static_cast<unsigned char>(digits[length - 1 - i])} << (8 * i);
    }
    field |= std::uint64_t{' '} << (8 * length);
    return field | std::uint64_t{length + 1} << 56U;
}

constexpr std::array<std::uint64_t, field_count> make_small_fields()
{
    std::array<std::uint64_t, field_count> fields{};
    for (std::uint32_t i = 0; i < field_count; ++i) {
        fields[i] = make_field(static_cast<std::int32_t>(i) - static_cast<std::int32_t>(field_offset));
    }
    return fields;
}

constexpr std::array<std::uint64_t, field_count> small_fields = make_small_fields();

std::uint32_t field_index(std::int32_t value)
{
    return static_cast<std::uint32_t>(value) + field_offset;
}

// Writes a small field's eight bytes, at most seven of them the field's:
// the caller's room of PRIMEPAIRS_FORMAT_MAX a value covers the rest.
char *put_small(char *dst, std::uint32_t index)
{
    const std::uint64_t field = small_fields[index];
    std::memcpy(dst, &field, sizeof field);
    return dst + (field >> 56U);
}

// Any value; the long way for those outside the table.
char *put_any(char *dst, std::int32_t value)
{
    if (std::endian::native == std::endian::little && field_index(value) < field_count) {
        return put_small(dst, field_index(value));
    }
    char *end = std::to_chars(dst, dst + PRIMEPAIRS_FORMAT_MAX - 1, value).ptr;
    *end = ' ';
    return end + 1;
}

} // namespace

extern "C" std::size_t primepairs_format(const std::int32_t *values, std::size_t count, char *text)
{
    char *dst = text;
    const std::int32_t *v = values;
    // Four values at a time, the products of two bytes, all looked at first.
    for (const std::int32_t *const fours_end = values + count / 4 * 4; v != fours_end; v += 4) {
        const std::uint32_t a = field_index(v[0]);
        const std::uint32_t b = field_index(v[1]);
        const std::uint32_t c = field_index(v[2]);
        const std::uint32_t d = field_index(v[3]);
        if (std::endian::native == std::endian::little && (a | b | c | d) < field_count) {
            dst = put_small(dst, a);
            dst = put_small(dst, b);
            dst = put_small(dst, c);
            dst = put_small(dst, d);
        } else {
            for (int k = 0; k < 4; ++k) {
                dst = put_any(dst, v[k]);
            }
        }
    }
    for (const std::int32_t *const end = values + count; v != end; ++v) {
        dst = put_any(dst, *v);
    }
    return static_cast<std::size_t>(dst - text);
}
