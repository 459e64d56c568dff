#include "output.h"

#include "prime_table.h"

#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Every product is below product_limit, so formatting one is a look-up:
// each entry holds the digits and the space after them in its low bytes, in
// the order they are written, and the field's length in its top byte.
constexpr std::array<std::uint64_t, product_limit> make_small_fields()
{
    std::array<std::uint64_t, product_limit> fields{};
    for (std::uint32_t magnitude = 0; magnitude < product_limit; ++magnitude) {
        char digits[4] = {};
        std::uint32_t length = 0;
        for (std::uint32_t rest = magnitude; length == 0 || rest != 0; rest /= 10) {
            digits[length++] = static_cast<char>('0' + rest % 10);
        }
        std::uint64_t field = 0;
        for (std::uint32_t i = 0; i < length; ++i) {
            field |= std::uint64_t{static_cast<unsigned char>(digits[length - 1 - i])} << (8 * i);
        }
        field |= std::uint64_t{' '} << (8 * length);
        fields[magnitude] = field | std::uint64_t{length + 1} << 56U;
    }
    return fields;
}

constexpr std::array<std::uint64_t, product_limit> small_fields = make_small_fields();

} // namespace

char *format_value(char *dst, std::int32_t value)
{
    if constexpr (std::endian::native == std::endian::little) {
        if (value > -static_cast<std::int32_t>(product_limit) && value < static_cast<std::int32_t>(product_limit)) {
            *dst = '-';
            dst += value < 0 ? 1 : 0;
            const std::uint64_t field = small_fields[static_cast<std::uint32_t>(value < 0 ? -value : value)];
            // Eight bytes are stored; only the field's length counts.
            std::memcpy(dst, &field, sizeof field);
            return dst + (field >> 56U);
        }
    }
    char *end = std::to_chars(dst, dst + max_field_size - 1, value).ptr;
    *end = ' ';
    return end + 1;
}

namespace {

// Returns 0 or the errno of the failed write.
int flush_buffer(std::FILE *out, const char *buffer, std::size_t size)
{
    errno = 0;
    if (std::fwrite(buffer, 1, size, out) == size) {
        return 0;
    }
    // A short write with errno unset still failed: say so rather than 0.
    return errno != 0 ? errno : EIO;
}

} // namespace

int write_value_line(std::FILE *out, const std::int32_t *values, std::int32_t count)
{
    // Static, not on the stack: stack-clash protection would touch every
    // page of a 32 KiB frame on entry, eight page faults for a two-byte
    // text, where static storage faults in only the pages written.  The
    // programs are single-threaded and write one line at a time.
    static char buffer[output_buffer_size];
    char *const limit = buffer + output_buffer_size;
    char *end = buffer;
    std::int32_t next = 0;
    while (next < count) {
        // As many fields as surely fit, with no check between them.
        const auto room = static_cast<std::int32_t>(static_cast<std::size_t>(limit - end) / max_field_size);
        if (room == 0) {
            if (const int error = flush_buffer(out, buffer, static_cast<std::size_t>(end - buffer))) {
                return error;
            }
            end = buffer;
            continue;
        }
        const std::int32_t stop = count - next < room ? count : next + room;
        for (; next < stop; ++next) {
            end = format_value(end, values[next]);
        }
    }
    if (end == limit) {
        if (const int error = flush_buffer(out, buffer, output_buffer_size)) {
            return error;
        }
        end = buffer;
    }
    *end++ = '\n';
    return flush_buffer(out, buffer, static_cast<std::size_t>(end - buffer));
}
