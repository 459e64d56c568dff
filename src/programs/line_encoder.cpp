#include "line_encoder.h"

#include <primepairs/random.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Encodes [p, end), which holds no delimiter, after the line's bytes so far.
bool encode_span(LineEncoder &e, const char *p, const char *end)
{
    Output &out = *e.out;
    while (p != end) {
        const std::size_t length = std::min(static_cast<std::size_t>(end - p), encode_block);
        char *room = output_room(out, PRIMEPAIRS_ENCODE_TEXT_MAX(length));
        if (room == nullptr) {
            return false;
        }
        output_commit(out, primepairs_encode_text(&e.random, p, length, room));
        p += length;
    }
    return true;
}

} // namespace

bool encode_bytes(LineEncoder &e, const char *bytes, std::size_t size)
{
    const char *p = bytes;
    const char *const end = bytes + size;
    while (p != end) {
        const auto *found = static_cast<const char *>(std::memchr(p, e.delimiter, static_cast<std::size_t>(end - p)));
        if (!encode_span(e, p, found != nullptr ? found : end)) {
            return false;
        }
        if (found == nullptr) {
            break;
        }
        if (!output_end_line(*e.out, "\n", 1)) {
            return false;
        }
        p = found + 1;
    }
    return output_ok(*e.out);
}

bool encode_end(LineEncoder &e)
{
    // What there is of the last line goes out as it is, without LF.
    return output_end_line(*e.out, "", 0);
}
