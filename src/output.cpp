#include "output.h"

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>

char *format_value(char *dst, std::int32_t value)
{
    char *end = std::to_chars(dst, dst + max_field_size - 1, value).ptr;
    *end = ' ';
    return end + 1;
}

namespace {

// Returns 0 or the errno of the failed write.
int flush_buffer(std::FILE *out, const char *buffer, std::size_t size)
{
    if (std::fwrite(buffer, 1, size, out) == size) {
        return 0;
    }
    // A short write with errno unset still failed: say so rather than 0.
    return errno != 0 ? errno : EIO;
}

} // namespace

int write_value_line(std::FILE *out, const std::int32_t *values, std::int32_t count)
{
    char buffer[output_buffer_size];
    char *const limit = buffer + output_buffer_size;
    char *end = buffer;
    for (std::int32_t i = 0; i < count; ++i) {
        if (static_cast<std::size_t>(limit - end) < max_field_size) {
            if (const int error = flush_buffer(out, buffer, static_cast<std::size_t>(end - buffer))) {
                return error;
            }
            end = buffer;
        }
        end = format_value(end, values[i]);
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
