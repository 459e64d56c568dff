#include "value_line.h"

#include <primepairs/transform.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

int write_value_line(WriteFn write, void *context, const std::int32_t *values, std::int32_t count)
{
    // Static, not on the stack: stack-clash protection would touch every
    // page of a 32 KiB frame on entry, eight page faults for a two-byte
    // text, where static storage faults in only the pages written.  The
    // programs are single-threaded and write one line at a time.
    static char buffer[value_line_buffer_size];
    constexpr std::size_t values_per_write = value_line_buffer_size / PRIMEPAIRS_FORMAT_MAX - 1;
    const auto total = static_cast<std::size_t>(count < 0 ? 0 : count);
    std::size_t next = 0;
    do {
        const std::size_t piece = std::min(total - next, values_per_write);
        std::size_t used = primepairs_format(values + next, piece, buffer);
        next += piece;
        if (next == total) {
            // Room is left for the newline: a piece is one value short of the buffer.
            buffer[used++] = '\n';
        }
        if (const int error = write(context, buffer, used)) {
            return error;
        }
    } while (next < total);
    return 0;
}
