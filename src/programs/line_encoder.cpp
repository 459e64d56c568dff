#include "line_encoder.h"

#include <primepairs/random.h>

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace {

// Encodes [p, end) into the line being written: lines ended within it, then
// the start of one not ended, if any.
bool encode_piece(LineEncoder &e, const char *p, const char *end)
{
    Output &out = *e.out;
    const auto length = static_cast<std::size_t>(end - p);
    // The whole lines up to the last delimiter, which the reverse search
    // finds within a line's length.
    const auto last = std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(p), e.delimiter);
    const auto whole = static_cast<std::size_t>(last.base() - p);
    if (whole != 0) {
        char *room = output_room(out, PRIMEPAIRS_ENCODE_TEXT_MAX(whole));
        if (room == nullptr) {
            return false;
        }
        output_commit(out, primepairs_encode_lines(&e.random, p, whole, static_cast<unsigned char>(e.delimiter), room));
        if (!output_end_line(out, "", 0)) {
            return false;
        }
    }
    if (whole != length) {
        char *room = output_room(out, PRIMEPAIRS_ENCODE_TEXT_MAX(length - whole));
        if (room == nullptr) {
            return false;
        }
        output_commit(out, primepairs_encode_text(&e.random, p + whole, length - whole, room));
    }
    return true;
}

} // namespace

bool encode_bytes(LineEncoder &e, const char *bytes, std::size_t size)
{
    for (const char *p = bytes, *const end = bytes + size; p != end;) {
        const char *const piece_end = p + std::min(static_cast<std::size_t>(end - p), encode_block);
        if (!encode_piece(e, p, piece_end)) {
            return false;
        }
        p = piece_end;
    }
    return output_ok(*e.out);
}

bool encode_end(LineEncoder &e)
{
    // What there is of the last line goes out as it is, without LF.
    return output_end_line(*e.out, "", 0);
}
