// A number as printf("%d ") writes it, in a field of 8 bytes that one
// copy writes: the text first, the length last.  The formatter and the
// generator's encoder write products of a byte and a prime so.
#ifndef PRIMEPAIRS_FIELD_H
#define PRIMEPAIRS_FIELD_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace primepairs_detail {

struct Field {
    std::array<char, 7> text; // a sign, up to five digits and the space, then whatever
    std::uint8_t length;      // of the text
};
static_assert(sizeof(Field) == 8, "a field is one 8-byte copy");

// A field's length from the field read as one word: its last byte, the
// word's top on a little-endian machine and its bottom on a big-endian one.
inline std::size_t field_length(std::uint64_t word)
{
    return static_cast<std::size_t>(std::endian::native == std::endian::little ? word >> 56U : word & 0xFFU);
}

// Any value of at most five digits.
constexpr Field make_field(std::int32_t value)
{
    Field field{};
    char digits[8] = {};
    std::uint32_t count = 0;
    auto rest = static_cast<std::uint32_t>(value < 0 ? -value : value);
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    std::uint32_t at = 0;
    if (value < 0) {
        field.text[at++] = '-';
    }
    while (count > 0) {
        field.text[at++] = digits[--count];
    }
    field.text[at++] = ' ';
    field.length = static_cast<std::uint8_t>(at);
    return field;
}

} // namespace primepairs_detail

#endif
