#include <primepairs/transform.h>

#include "field.h"
#include "prime_table.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using primepairs_detail::product_limit;

// Every product of a byte and a table prime lies strictly between
// -product_limit and product_limit, so formatting one is a look-up, indexed
// by the value plus field_offset; the table covers one value more above,
// which makes its size a power of two, so that one test of two indices
// ORed together tells whether both are in it.
constexpr std::uint32_t field_offset = product_limit - 1;
constexpr std::uint32_t field_count = 2 * product_limit;
static_assert(std::has_single_bit(field_count), "indices are tested together by their bits");

using primepairs_detail::Field;

constexpr std::array<Field, field_count> make_small_fields()
{
    std::array<Field, field_count> fields{};
    for (std::uint32_t i = 0; i < field_count; ++i) {
        fields[i] =
            primepairs_detail::make_field(static_cast<std::int32_t>(i) - static_cast<std::int32_t>(field_offset));
    }
    return fields;
}

constexpr std::array<Field, field_count> small_fields = make_small_fields();

std::uint32_t field_index(std::int32_t value)
{
    return static_cast<std::uint32_t>(value) + field_offset;
}

// Writes a small field's eight bytes, at most seven of them the field's:
// the caller's room of PRIMEPAIRS_FORMAT_MAX a value covers the rest.
char *put_small(char *dst, std::uint32_t index)
{
    const Field &field = small_fields[index];
    std::memcpy(dst, &field, sizeof field);
    return dst + field.length;
}

// Any value; the long way for those outside the table.
char *put_any(char *dst, std::int32_t value)
{
    if (field_index(value) < field_count) {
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
        if ((a | b | c | d) < field_count) {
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
