// The stream decoder's scan: every byte read, every bound checked, each
// fault worded; where a good pair starts with room after it, the fast path
// takes over (stream_decoder.h).
#include "stream_decoder.h"

#include "refusal.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace primepairs_detail::stream {

void take_number(Decoder &d, bool negative, std::uint64_t magnitude, std::uint64_t column)
{
    if (magnitude > (std::uint64_t{1} << 31U) - (negative ? 0 : 1)) {
        char what[refusal_size];
        word_out_of_range(what, column, negative, magnitude, magnitude == saturated ? d.now.digits : 0);
        refuse(d, what);
        return;
    }
    // In range, so the narrowing and the negation are exact.
    const auto value_magnitude = static_cast<std::uint32_t>(magnitude);
    const auto value = static_cast<std::int32_t>(negative ? 0U - value_magnitude : value_magnitude);
    if (!pair_pending(d)) {
        ++d.now.numbers;
        d.now.first = value;
        d.now.first_column = column;
        return;
    }
    ++d.now.numbers;
    primepairs_pair pair{};
    const primepairs_pair_status status = primepairs_decode_pair(d.now.first, value, &pair);
    if (status != PRIMEPAIRS_PAIR_OK) {
        char what[refusal_size];
        word_bad_pair(what, d.now.numbers / 2, d.now.first, value, status, pair);
        refuse_at(d, d.now.first_column, what);
        return;
    }
    // The byte as it stood in the text: -23 is 0xE9.
    (void)append_byte(d, static_cast<char>(static_cast<unsigned char>(pair.byte)));
}

namespace {

// From p, where a line starts with nothing of it read, the empty lines
// there, each given at its LF.  Returns where the first line that is not empty starts, or where the next
// starts after a callback stopped the decoder.
const char *take_empty_lines(Decoder &d, const char *p, const char *end)
{
    const char *const text = d.text != nullptr ? d.text : "";
    const char *q = p;
    while (q != end && *q == '\n') {
        ++q;
        give_line(d, text, 0, PRIMEPAIRS_PIECE_LINE_END);
        if (d.status != PRIMEPAIRS_FEED_OK) {
            break;
        }
    }
    if (q != p) {
        end_run_of_lines(d, static_cast<std::size_t>(q - p), q - 1, q);
    }
    return q;
}

// Reads decimal digits from p on into magnitude, saturating, and counts
// them; returns where they stop.
const char *read_digits(const char *p, const char *end, std::uint64_t &magnitude, std::uint64_t &digits)
{
    const char *const start = p;
    std::uint64_t value = magnitude;
    for (unsigned digit; p != end && (digit = digit_of(*p)) < 10; ++p) {
        value = value * 10 + digit;
        value = value > magnitude_cap ? saturated : value;
    }
    magnitude = value;
    digits += static_cast<std::uint64_t>(p - start);
    return p;
}

// The digits of the number being read stopped at p, inside the chunk: what
// follows is judged before the number is taken.
const char *end_number(Decoder &d, const char *p)
{
    if (!may_follow_number(*p)) {
        refuse_byte(d, *p, column_of(d, p));
        return p;
    }
    d.now.where = Where::between;
    take_number(d, d.now.negative, d.now.magnitude, d.now.number_column);
    return p;
}

// Each scan_ function reads on from p in its state, and returns where it
// stopped: end when the chunk ran out, or the next byte to read, in the
// state it left the decoder in.  Each either reads a byte or changes the
// state, so the loop in scan always moves on.

const char *scan_number(Decoder &d, const char *p, const char *end)
{
    p = read_digits(p, end, d.now.magnitude, d.now.digits);
    return p == end ? end : end_number(d, p);
}

// Reads separators and whole numbers from p on: returns at the first byte
// that is neither, with the decoder between numbers; at end; or where a
// number or a callback left the decoder in another state.
const char *scan_numbers(Decoder &d, const char *p, const char *end)
{
    for (;;) {
        while (p != end && is_separator(*p)) {
            ++p;
        }
        // The fast way only where a number starts: not at a line's end, so
        // that a short line does not pay for a block it cannot use.
        if (!pair_pending(d) && end - p >= fast_lookahead && (digit_of(*p) < 10 || *p == '-')) {
            const char *const taken_to = take_good_pairs(d, p, end);
            if (d.status != PRIMEPAIRS_FEED_OK) {
                return taken_to;
            }
            if (taken_to != p) {
                // It may stop at a separator: past it, it may take more.
                p = taken_to;
                continue;
            }
        }
        if (p == end) {
            return end;
        }
        const char *const start = p;
        const bool negative = *p == '-';
        p += negative ? 1 : 0;
        if (p != end && digit_of(*p) < 10) {
            d.now.negative = negative;
            d.now.magnitude = 0;
            d.now.digits = 0;
            d.now.number_column = column_of(d, start);
            d.now.where = Where::in_number;
            p = scan_number(d, p, end);
            if (p == end || d.now.where != Where::between || d.status != PRIMEPAIRS_FEED_OK) {
                return p;
            }
            continue;
        }
        if (negative) {
            d.now.negative = true;
            d.now.number_column = column_of(d, start);
            d.now.where = Where::after_minus;
        }
        return p;
    }
}

const char *scan_between(Decoder &d, const char *p, const char *end)
{
    // The common case, number after number and line after line, stays in
    // this loop.
    for (;;) {
        // Empty lines, one after another, go by at a byte each.
        if (p != end && *p == '\n') {
            if (!next_line(d, p)) {
                return p + 1;
            }
            p = take_empty_lines(d, p + 1, end);
            if (d.status != PRIMEPAIRS_FEED_OK) {
                return p;
            }
        }
        p = scan_numbers(d, p, end);
        if (p == end || d.now.where != Where::between || d.status != PRIMEPAIRS_FEED_OK) {
            return p;
        }
        // Neither a number nor a separator: the line's end, or a fault.
        if (*p != '\n') {
            break;
        }
        if (!next_line(d, p)) {
            return p + 1;
        }
        ++p;
    }
    if (*p == '\r') {
        d.now.cr_column = column_of(d, p);
        d.now.where = Where::after_cr;
        return p + 1;
    }
    refuse_byte(d, *p, column_of(d, p));
    return p;
}

const char *scan_after_minus(Decoder &d, const char *p)
{
    if (digit_of(*p) >= 10) {
        refuse_lone_minus(d);
        return p;
    }
    d.now.magnitude = 0;
    d.now.digits = 0;
    d.now.where = Where::in_number;
    return p;
}

const char *scan_after_cr(Decoder &d, const char *p)
{
    if (*p != '\n') {
        // The CR is what is wrong, wherever the chunk boundary fell.
        refuse_byte(d, '\r', d.now.cr_column);
        return p;
    }
    end_line(d, PRIMEPAIRS_PIECE_LINE_END);
    start_line(d, p + 1);
    return p + 1;
}

const char *skip_line(Decoder &d, const char *p, const char *end)
{
    const auto *newline = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (newline == nullptr) {
        return end;
    }
    start_line(d, newline + 1);
    return newline + 1;
}

} // namespace

void scan(Decoder &d, const char *p, const char *end)
{
    d.now.line_start = p;
    while (p != end && d.status == PRIMEPAIRS_FEED_OK) {
        switch (d.now.where) {
        case Where::between:
            p = scan_between(d, p, end);
            break;
        case Where::after_minus:
            p = scan_after_minus(d, p);
            break;
        case Where::in_number:
            p = scan_number(d, p, end);
            break;
        case Where::after_cr:
            p = scan_after_cr(d, p);
            break;
        case Where::skipping:
            p = skip_line(d, p, end);
            break;
        }
    }
    d.now.column_base += static_cast<std::uint64_t>(end - d.now.line_start);
}

} // namespace primepairs_detail::stream
