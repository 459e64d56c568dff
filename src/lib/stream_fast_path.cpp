// The stream decoder's fast path: good pairs read without a bounds check
// while fast_lookahead bytes are left, decoded by the look-up, and where
// the CPU has them, by its vectors many bytes at a time, whole short lines
// too (stream_decoder.h).
#include "stream_decoder.h"

#include "load.h"
#include "pair_lookup.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace primepairs_detail::stream {

namespace {

// How many of the eight bytes, from the lowest, are decimal digits before
// the first that is not: a digit is 0x30 to 0x39, and no byte's sum
// carries into the next one's.
inline unsigned leading_digits(std::uint64_t bytes)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    const std::uint64_t high_not_three = (bytes & 0xF0 * ones) ^ 0x30 * ones;
    const std::uint64_t low_over_nine = ((bytes & 0x0F * ones) + 0x06 * ones) & 0x10 * ones;
    const std::uint64_t other = high_not_three | low_over_nine; // a byte not zero for each non-digit
    const std::uint64_t other_high = (((other & 0x7F * ones) + 0x7F * ones) | other) & 0x80 * ones;
    return static_cast<unsigned>(std::countr_zero(other_high)) / 8;
}

// Reads a number of at most four digits, the most a good pair's number has,
// at p: advances p past it and returns true, or returns false with p
// anywhere when there is no such number there.  Reads nine bytes: the
// number's digits are found and added up eight bytes at a time, without a
// branch on how many there are.
inline bool read_small_number(const char *&p, bool &negative, std::uint32_t &magnitude)
{
    negative = *p == '-';
    p += negative ? 1 : 0;
    const std::uint64_t bytes = primepairs_detail::load_eight(p);
    const unsigned digits = leading_digits(bytes);
    if (digits - 1 > 3) {
        return false;
    }
    // The digits moved up to the top of four bytes, zeros before them; then
    // tens and units in bytes 0 and 2, then hundreds and the rest.
    auto value = (static_cast<std::uint32_t>(bytes) & 0x0F0F0F0FU) << (8 * (4 - digits));
    value = (value * 10 + (value >> 8U)) & 0x00FF00FFU;
    value = (value * 100 + (value >> 16U)) & 0xFFFFU;
    magnitude = value;
    p += digits;
    return true;
}

// One good pair the fast way, followed by a separator or the line's end,
// decoded by the look-up alone: returns where the next pair may start, or
// p when there is no such pair there, for the scan, which reads that pair
// again and words any fault; so it decides nothing that the scan would
// decide otherwise.  Needs fast_lookahead bytes.
const char *take_one_good_pair(Decoder &d, const char *p, const char *end)
{
    const char *q = p;
    bool first_negative = false;
    bool second_negative = false;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    if (!read_small_number(q, first_negative, first) || !is_separator(*q)) {
        return p;
    }
    for (int separators = 1; is_separator(*++q);) {
        if (++separators > most_separators_in_a_pair) {
            return p;
        }
    }
    if (!read_small_number(q, second_negative, second) || !may_follow_number(*q) || first_negative != second_negative) {
        return p;
    }
    const int byte = primepairs_detail::lookup_pair_byte(first, second, first_negative);
    if (byte < 0 || !append_byte(d, static_cast<char>(byte))) {
        return p;
    }
    d.now.numbers += 2;
    while (q != end && is_separator(*q)) {
        ++q;
    }
    return q;
}

// Runs of good pairs many bytes at a time, where the CPU can.  When the
// text's room runs short, the scalar path takes the next pair, making room.
const char *take_vector_pairs(Decoder &d, const char *p, const char *end)
{
    char *const text = d.text + d.now.length;
    const std::size_t room = d.capacity - d.now.length;
    const primepairs_detail::PairRun run = d.take_pairs(p, end, text, room);
    d.now.length += run.bytes;
    d.now.numbers += 2 * static_cast<std::uint64_t>(run.bytes);
    return run.stop;
}

// Whole short lines a block at a time, where the CPU can, from p, where a
// line starts with nothing of it read: each line's text goes to the
// callback as next_line gives it.  Returns where the first line not taken
// starts, or where the next starts after a callback stopped the decoder.
const char *take_vector_lines(Decoder &d, const char *p, const char *end)
{
    // The lines' text fits the room given, which is never more than the
    // hold: each line goes out at one call.
    primepairs_detail::LineRun run{};
    do {
        d.take_lines(p, end, d.text, d.capacity, run);
        std::size_t text_start = 0;
        std::size_t given = 0;
        while (given < run.lines) {
            const std::size_t text_end = run.text_ends[given];
            give_line(d, d.text + text_start, text_end - text_start, PRIMEPAIRS_PIECE_LINE_END);
            ++given;
            if (d.status != PRIMEPAIRS_FEED_OK) {
                break;
            }
            text_start = text_end;
        }
        if (given != 0) {
            end_run_of_lines(d, given, given > 1 ? p + run.next_starts[given - 2] : p, p + run.next_starts[given - 1]);
            if (d.status != PRIMEPAIRS_FEED_OK) {
                return d.now.line_start;
            }
        }
        p = run.stop;
    } while (run.lines != 0);
    return p;
}

} // namespace

// Whole good pairs, one after another, taken by the vector path where it
// can and the scalar one where it cannot, and on over the LFs after them,
// until a pair neither takes.
const char *take_good_pairs(Decoder &d, const char *p, const char *end)
{
    // Only a callback changes the status, and each call below that makes
    // one is followed by a return when it did.
    const bool vector = d.take_pairs != nullptr;
    for (;;) {
        // After a short line, at the next line's start: maybe more short lines.
        if (vector && d.after_short_value_line && d.now.numbers == 0) {
            p = take_vector_lines(d, p, end);
            if (d.status != PRIMEPAIRS_FEED_OK) {
                return p;
            }
        }
        if (vector && (!d.after_short_value_line || d.now.numbers >= scalar_numbers_first)) {
            p = take_vector_pairs(d, p, end);
        }
        if (end - p < fast_lookahead) {
            return p;
        }
        // Whole pairs only, so the line is good so far.
        if (*p == '\n') {
            if (!next_line(d, p)) {
                return p + 1;
            }
            ++p;
            continue;
        }
        const char *const next = take_one_good_pair(d, p, end);
        if (next == p) {
            return p;
        }
        p = next;
    }
}

} // namespace primepairs_detail::stream
