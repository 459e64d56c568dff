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
// by the value plus product_limit.  Each entry holds the sign, the digits
// and the space after them in its low bytes, in the order they are written,
// and the field's length in its top byte.
constexpr std::size_t field_count = 2 * std::size_t{product_limit};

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
    for (std::size_t i = 1; i < field_count; ++i) {
        fields[i] = make_field(static_cast<std::int32_t>(i) - static_cast<std::int32_t>(product_limit));
    }
    return fields;
}

constexpr std::array<std::uint64_t, field_count> small_fields = make_small_fields();

// Any value the long way; the products never come here.
char *format_large(char *dst, std::int32_t value)
{
    char *end = std::to_chars(dst, dst + PRIMEPAIRS_FORMAT_MAX - 1, value).ptr;
    *end = ' ';
    return end + 1;
}

} // namespace

extern "C" std::size_t primepairs_format(const std::int32_t *values, std::size_t count, char *text)
{
    char *dst = text;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t index = static_cast<std::uint32_t>(values[i]) + product_limit;
        if (std::endian::native == std::endian::little && index - 1 < field_count - 1) {
            const std::uint64_t field = small_fields[index];
            // Eight bytes are stored, at most seven of them the field's: the
            // caller's room of PRIMEPAIRS_FORMAT_MAX a value covers the rest.
            std::memcpy(dst, &field, sizeof field);
            dst += field >> 56U;
        } else {
            dst = format_large(dst, values[i]);
        }
    }
    return static_cast<std::size_t>(dst - text);
}
