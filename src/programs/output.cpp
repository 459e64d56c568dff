#include "output.h"

#include "messages.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Bytes before ready are whole lines; those from ready to used belong to
// the line being written.
struct Output {
    char *buffer = nullptr;
    std::size_t capacity = 0;
    std::size_t used = 0;
    std::size_t ready = 0;
    int error = 0;
    WriteFn write = write_stdout;
    void *context = nullptr;
};

int write_stdout(void * /*unused*/, const char *bytes, std::size_t size)
{
    return write_all(1, bytes, size);
}

int close_stdout(int status)
{
    const bool had_error = std::ferror(stdout) != 0;
    errno = 0;
    if (std::fclose(stdout) != 0 || had_error) {
        return fail("write error", std::strerror(errno != 0 ? errno : EIO));
    }
    return status;
}

Output *output_open(std::size_t capacity, WriteFn write, void *context)
{
    // malloc, not new: a lack of memory is a null pointer to report, not an
    // exception.
    auto *out = static_cast<Output *>(std::malloc(sizeof(Output)));
    char *buffer = static_cast<char *>(std::malloc(capacity));
    if (out == nullptr || buffer == nullptr) {
        std::free(out);
        std::free(buffer);
        return nullptr;
    }
    *out = Output{buffer, capacity, 0, 0, 0, write, context};
    return out;
}

void output_close(Output *out)
{
    if (out != nullptr) {
        std::free(out->buffer);
        std::free(out);
    }
}

namespace {

bool write_out(Output &out, std::size_t size)
{
    if (out.error == 0 && size > 0) {
        out.error = out.write(out.context, out.buffer, size);
    }
    return out.error == 0;
}

} // namespace

bool output_flush(Output &out)
{
    if (out.ready == 0) {
        return out.error == 0;
    }
    const bool written = write_out(out, out.ready);
    // The line being written moves to the front, to grow on there.
    std::memmove(out.buffer, out.buffer + out.ready, out.used - out.ready);
    out.used -= out.ready;
    out.ready = 0;
    return written;
}

bool output_flush_all(Output &out)
{
    const bool written = write_out(out, out.used);
    out.used = 0;
    out.ready = 0;
    return written;
}

char *output_room(Output &out, std::size_t size)
{
    // Less room than asked would be overrun: the output fails instead.
    if (size > out.capacity && out.error == 0) {
        out.error = ENOBUFS;
    }
    if (out.capacity - out.used < size && output_flush(out) && out.capacity - out.used < size) {
        (void)output_flush_all(out);
    }
    return out.error == 0 ? out.buffer + out.used : nullptr;
}

void output_commit(Output &out, std::size_t size)
{
    out.used += size;
}

bool output_append(Output &out, const char *bytes, std::size_t size)
{
    while (size > 0) {
        char *room = output_room(out, 1);
        if (room == nullptr) {
            return false;
        }
        const std::size_t piece = std::min(size, out.capacity - out.used);
        std::memcpy(room, bytes, piece);
        out.used += piece;
        bytes += piece;
        size -= piece;
    }
    return out.error == 0;
}

bool output_end_line(Output &out, const char *ending, std::size_t size)
{
    if (!output_append(out, ending, size)) {
        return false;
    }
    out.ready = out.used;
    return true;
}

namespace {

// Copies size bytes, from n to 2n, as two copies of n that overlap when
// size is less than 2n: reads only the bytes given.
template <std::size_t n> void copy_ends(char *to, const char *from, std::size_t size)
{
    char head[n];
    char tail[n];
    std::memcpy(head, from, n);
    std::memcpy(tail, from + size - n, n);
    std::memcpy(to, head, n);
    std::memcpy(to + size - n, tail, n);
}

// Copies size bytes, at most 16, without a call.
void copy_short(char *to, const char *from, std::size_t size)
{
    if (size >= 8) {
        copy_ends<8>(to, from, size);
    } else if (size >= 4) {
        copy_ends<4>(to, from, size);
    } else if (size != 0) {
        // One to three bytes: the first, the middle and the last.
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

// A line of more than 16 bytes, or one without room: apart, so that the
// short way needs no more than it uses.
[[gnu::noinline]] bool output_line_long_way(Output &out, const char *bytes, std::size_t size, const char *ending,
                                            std::size_t ending_size)
{
    if (out.error == 0 && size + ending_size <= out.capacity - out.used) {
        std::memcpy(out.buffer + out.used, bytes, size);
        std::memcpy(out.buffer + out.used + size, ending, ending_size);
        out.used += size + ending_size;
        out.ready = out.used;
        return true;
    }
    return output_append(out, bytes, size) && output_end_line(out, ending, ending_size);
}

} // namespace

bool output_line(Output &out, const char *bytes, std::size_t size, const char *ending, std::size_t ending_size)
{
    // The common case, a short line with room for it, at one call and none
    // within: a file of short lines comes here for each.
    if (out.error == 0 && size <= 16 && ending_size <= 1 && size + ending_size <= out.capacity - out.used) {
        char *const to = out.buffer + out.used;
        copy_short(to, bytes, size);
        if (ending_size == 1) {
            to[size] = *ending;
        }
        out.used += size + ending_size;
        out.ready = out.used;
        return true;
    }
    return output_line_long_way(out, bytes, size, ending, ending_size);
}

bool output_write_through(Output &out, const char *bytes, std::size_t size)
{
    if (output_flush_all(out) && size > 0) {
        out.error = out.write(out.context, bytes, size);
    }
    return out.error == 0;
}

bool output_text(Output &out, const char *bytes, std::size_t size)
{
    std::size_t whole = size;
    while (whole != 0 && bytes[whole - 1] != '\n') {
        --whole;
    }
    if (whole != 0 && !output_write_through(out, bytes, whole)) {
        return false;
    }
    const std::size_t rest = size - whole;
    if (rest > out.capacity - out.used) {
        return output_write_through(out, bytes + whole, rest);
    }
    return output_append(out, bytes + whole, rest);
}

bool output_has_lines(const Output &out)
{
    return out.ready != 0;
}

int output_error(const Output &out)
{
    return out.error;
}

bool report_line(Output &out, const char *shown, std::uint64_t line, const char *what)
{
    if (!output_flush(out)) {
        return false;
    }
    char number[24];
    (void)std::snprintf(number, sizeof number, "%" PRIu64, line);
    say({shown, ":", number, ": ", what});
    return true;
}
