#include "line_encoder.h"

#include <primepairs/transform.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// What a NUL byte encodes to, 0 times two primes: every decoder refuses
// it, so a line cut off after it can never be taken for a whole one.
constexpr char cut_mark[] = "0 0 \n";

// Encodes [p, end), which holds no delimiter and no NUL, after the line's
// bytes so far.
bool encode_span(LineEncoder &e, const char *p, const char *end)
{
    Output &out = *e.out;
    while (p != end) {
        const std::size_t length = std::min(static_cast<std::size_t>(end - p), encode_block);
        if (!output_reserve(out, 2 * length * PRIMEPAIRS_FORMAT_MAX)) {
            return false;
        }
        primepairs_encode(p, length, e.values);
        out.used += primepairs_format(e.values, 2 * length, out.buffer + out.used);
        p += length;
    }
    return true;
}

void start_line(LineEncoder &e)
{
    ++e.line;
    e.column = 0;
    e.skipping = false;
    e.out->unended_written = false;
}

// Ends the line's value line, a good one or one cut off.
bool end_value_line(LineEncoder &e)
{
    if (!e.skipping && !output_append(*e.out, "\n", 1)) {
        return false;
    }
    e.out->ready = e.out->used;
    start_line(e);
    return true;
}

// The line holds a NUL at column: what is held of it is dropped, or, when
// part of it is written already, it is cut off after the NUL's own pair.
bool refuse_line(LineEncoder &e, std::uint64_t column)
{
    Output &out = *e.out;
    e.skipping = true;
    if (out.unended_written) {
        if (!output_append(out, cut_mark, sizeof cut_mark - 1)) {
            return false;
        }
    } else {
        out.used = out.ready;
    }
    out.ready = out.used;
    return e.on_nul(e.context, e.line, column);
}

} // namespace

bool encode_bytes(LineEncoder &e, const char *bytes, std::size_t size)
{
    const char *p = bytes;
    const char *const end = bytes + size;
    while (p != end) {
        const auto *found = static_cast<const char *>(std::memchr(p, e.delimiter, static_cast<std::size_t>(end - p)));
        const char *const line_end = found != nullptr ? found : end;
        if (!e.skipping) {
            // With -z the delimiter is the NUL, so a line can hold none.
            const auto *nul =
                e.delimiter == '\0'
                    ? nullptr
                    : static_cast<const char *>(std::memchr(p, '\0', static_cast<std::size_t>(line_end - p)));
            if (!encode_span(e, p, nul != nullptr ? nul : line_end)) {
                return false;
            }
            if (nul != nullptr && !refuse_line(e, e.column + static_cast<std::uint64_t>(nul - p) + 1)) {
                return false;
            }
        }
        e.column += static_cast<std::uint64_t>(line_end - p);
        if (found == nullptr) {
            break;
        }
        if (!end_value_line(e)) {
            return false;
        }
        p = found + 1;
    }
    return e.out->error == 0;
}

bool encode_end(LineEncoder &e)
{
    const bool unended = e.column != 0 || e.skipping;
    const bool ended = !unended || end_value_line(e);
    e.line = 1;
    return ended;
}

void encode_abandon(LineEncoder &e)
{
    if (!e.skipping) {
        Output &out = *e.out;
        if (out.unended_written) {
            (void)output_append(out, cut_mark, sizeof cut_mark - 1);
        } else {
            out.used = out.ready;
        }
        out.ready = out.used;
    }
    start_line(e);
    e.line = 1;
}
