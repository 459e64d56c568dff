// The stream decoder: a state machine over the bytes fed to it, read where
// they lie, which keeps a number, a minus sign or a CR across feeds, so that
// any split of the input reads alike.
#include <primepairs/decode.h>

#include "cpu_paths.h"
#include "decode_path.h"
#include "load.h"
#include "pair_lookup.h"
#include "pair_vector.h"
#include "refusal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using primepairs_detail::refusal_size;
using primepairs_detail::word_bad_pair;
using primepairs_detail::word_lone_minus;
using primepairs_detail::word_odd_count;
using primepairs_detail::word_out_of_range;
using primepairs_detail::word_unexpected_byte;
using primepairs_detail::word_with_column;

// The fast path reads a pair without a bounds check, so it runs only while
// this many bytes are left: a sign and four digits, eight separators, a
// sign, and the eight bytes read at the second number's digits make 22 (the
// byte after the first number is its first separator, and the byte after
// the separators the second number's first).  The scan, which checks every
// bound, reads the rest.
constexpr std::ptrdiff_t fast_lookahead = 32;
constexpr int most_separators_in_a_pair = 8;
// After a value line shorter than a block, the next line is looked for
// whole within a block, and if it is not there, its first numbers go the
// scalar way, and the vector paths take over from this many numbers on: a
// short line would pay for a whole block to take a pair or two.
constexpr auto short_value_line = static_cast<std::uint64_t>(primepairs_detail::vector_lookahead);
constexpr std::uint64_t scalar_numbers_first = 8;

// A line's text above this is let go at the end of a stream, so that one
// long line does not hold its memory for the streams after it.
constexpr std::size_t kept_text_capacity = std::size_t{64} * 1024;
constexpr std::size_t first_text_capacity = 256;
constexpr std::size_t whole_hold_limit = std::size_t{1024} * 1024;

// Magnitudes saturate here, so that a number of any length is read in
// 64 bits; anything this large is out of range anyway.
constexpr std::uint64_t magnitude_cap = 9'999'999'999'999;
constexpr std::uint64_t saturated = magnitude_cap + 1;

unsigned digit_of(char c)
{
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

constexpr bool is_separator(char c)
{
    return c == ' ' || c == '\t';
}

// What may follow a number: a separator, or the line's end (CR or LF).
constexpr std::array<bool, 256> make_follows_number()
{
    std::array<bool, 256> follows{};
    for (unsigned c = 0; c < follows.size(); ++c) {
        follows[c] = is_separator(static_cast<char>(c)) || c == '\r' || c == '\n';
    }
    return follows;
}

constexpr std::array<bool, 256> follows_number = make_follows_number();

bool may_follow_number(char c)
{
    return follows_number[static_cast<unsigned char>(c)];
}

// Where the scan stood when a chunk ran out.
enum class Where {
    between,     // before a separator, a number or the line's end
    after_minus, // a minus sign read, its digits not yet
    in_number,   // digits being read
    after_cr,    // a CR read; only a LF may follow
    skipping,    // the line is refused: its rest is passed over
};

// Everything the decoder knows of the line being read.  A new line starts
// from these values; start_line resets those that a line may read before it
// writes them (a number's and a CR's fields are set where they start, and
// first's where it is taken).
struct LineState {
    // The column of a byte is column_base plus its distance from line_start,
    // plus one: column_base counts the line's bytes in earlier chunks.
    std::uint64_t column_base = 0;
    const char *line_start = nullptr;
    Where where = Where::between;

    // The number being read (or its minus sign), and its column.
    bool negative = false;
    std::uint64_t magnitude = 0;
    std::uint64_t digits = 0; // leading zeros too
    std::uint64_t number_column = 0;
    // The column of the CR being read.
    std::uint64_t cr_column = 0;

    // The numbers read, the first of a pair waiting for the second, and
    // where that first stood.
    std::uint64_t numbers = 0;
    std::int32_t first = 0;
    std::uint64_t first_column = 0;

    // The text of the pairs decoded and held, and the bytes of it already
    // given out in pieces.
    std::size_t length = 0;
    std::uint64_t given = 0;
};

} // namespace

struct primepairs_decoder {
    primepairs_text_fn *on_text = nullptr;
    primepairs_piece_fn *on_piece = nullptr;
    primepairs_refusal_fn *on_refusal = nullptr;
    void *user = nullptr;
    std::size_t hold = PRIMEPAIRS_HOLD_ALL;

    char *text = nullptr;
    std::size_t capacity = 0;

    primepairs_feed_status status = PRIMEPAIRS_FEED_OK;
    std::uint64_t line = 1;
    LineState now;

    // The vector paths' functions, null on the scalar path (cpu_paths.h).
    primepairs_detail::TakePairs take_pairs = nullptr;
    primepairs_detail::TakeLines take_lines = nullptr;
    bool after_short_value_line = false; // the last line was shorter than short_value_line
};

namespace {

using Decoder = primepairs_decoder;

std::uint64_t column_of(const Decoder &d, const char *at)
{
    return d.now.column_base + static_cast<std::uint64_t>(at - d.now.line_start) + 1;
}

bool pair_pending(const Decoder &d)
{
    return d.now.numbers % 2 != 0;
}

void stop_if(Decoder &d, int callback_result)
{
    if (callback_result != 0) {
        d.status = PRIMEPAIRS_FEED_STOPPED;
    }
}

// The one call of a refused line; the line's held text is dropped.
void refuse(Decoder &d, const char *what)
{
    if (d.on_refusal != nullptr) {
        stop_if(d, d.on_refusal(d.user, d.line, what));
    }
    d.now.where = Where::skipping;
}

// A refusal whose words name no column names one when part of the line has
// gone out already, so that the reader can find where it went wrong.
void refuse_at(Decoder &d, std::uint64_t column, char *what)
{
    if (d.now.given != 0) {
        word_with_column(what, column, what);
    }
    refuse(d, what);
}

void refuse_byte(Decoder &d, char byte, std::uint64_t column)
{
    char what[refusal_size];
    word_unexpected_byte(what, column, static_cast<unsigned char>(byte));
    refuse(d, what);
}

void refuse_lone_minus(Decoder &d)
{
    char what[refusal_size];
    word_lone_minus(what, d.now.number_column);
    refuse(d, what);
}

// Gives the text held so far as a piece that more will follow.
bool give_piece(Decoder &d)
{
    if (d.on_piece != nullptr) {
        stop_if(d, d.on_piece(d.user, d.text, d.now.length, PRIMEPAIRS_PIECE_MORE));
    }
    d.now.given += d.now.length;
    d.now.length = 0;
    return d.status == PRIMEPAIRS_FEED_OK;
}

// Makes room for one more byte of text: gives out what is held when it
// reaches the bound, or grows the buffer towards it.  False when a callback
// stopped the decoder or memory ran out.
[[gnu::noinline]] bool make_room(Decoder &d)
{
    if (d.now.length == d.hold) {
        return give_piece(d);
    }
    // A bound of moderate size is allocated whole at once: its pages cost
    // nothing until written, where growing by copies would leave every
    // smaller copy's pages written too.
    const std::size_t doubled = d.capacity == 0 ? first_text_capacity : 2 * d.capacity;
    const std::size_t grown = d.hold <= whole_hold_limit ? d.hold : std::min(doubled, d.hold);
    auto *text = static_cast<char *>(std::realloc(d.text, grown));
    if (text == nullptr) {
        d.status = PRIMEPAIRS_FEED_NO_MEMORY;
        return false;
    }
    d.text = text;
    d.capacity = grown;
    return true;
}

inline bool append_byte(Decoder &d, char byte)
{
    if (d.now.length == d.capacity && !make_room(d)) {
        return false;
    }
    d.text[d.now.length++] = byte;
    return true;
}

// Takes the number just read, which starts at column.  A refused pair or a
// number out of range refuses the line.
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

// Called at every LF, so it touches only what a line may read first: a
// whole new LineState costs more than the rest of an empty line.
void start_line(Decoder &d, const char *start)
{
    ++d.line;
    d.after_short_value_line =
        start != nullptr && d.now.column_base + static_cast<std::uint64_t>(start - d.now.line_start) < short_value_line;
    d.now.column_base = 0;
    d.now.line_start = start;
    d.now.where = Where::between;
    d.now.numbers = 0;
    d.now.length = 0;
    d.now.given = 0;
}

// A good line's text, or its last piece, to the callback.
inline void give_line(Decoder &d, const char *text, std::size_t length, primepairs_piece_end end)
{
    if (d.on_piece != nullptr) {
        stop_if(d, d.on_piece(d.user, text, length, end));
    } else if (d.on_text != nullptr) {
        stop_if(d, d.on_text(d.user, text, length));
    }
}

[[gnu::noinline]] void refuse_odd_count(Decoder &d)
{
    char what[refusal_size];
    word_odd_count(what, d.now.numbers, d.now.first);
    refuse_at(d, d.now.first_column, what);
}

// The line ended well-formed so far, at its LF or at the stream's end: it
// is good unless a number has no pair.
inline void end_line(Decoder &d, primepairs_piece_end end)
{
    if (pair_pending(d)) {
        refuse_odd_count(d);
        return;
    }
    give_line(d, d.text != nullptr ? d.text : "", d.now.length, end);
}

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

// A run of count lines, each given at its LF, from a line start with
// nothing read: the state start_line would have left after each, set once.
// The last of them started at last_start, and the next starts at next.
void end_run_of_lines(Decoder &d, std::size_t count, const char *last_start, const char *next)
{
    d.line += count - 1;
    d.now.line_start = last_start;
    start_line(d, next);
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

// The line ended well-formed at its LF, at p: the next starts after it.
// False when a callback stopped the decoder.
bool next_line(Decoder &d, const char *p)
{
    end_line(d, PRIMEPAIRS_PIECE_LINE_END);
    start_line(d, p + 1);
    return d.status == PRIMEPAIRS_FEED_OK;
}

// The fast way through lines: whole good pairs, one after another, taken
// by the vector path where it can and the scalar one where it cannot, and
// on over the LFs after them, until a pair neither takes.  Starts with no
// number of a pair pending.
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

// Scans the bytes [p, end) where they lie.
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

// The stream ended: a line without its LF is still a line.
void end_stream(Decoder &d)
{
    if (d.now.where == Where::between && d.now.column_base == 0) {
        return;
    }
    switch (d.now.where) {
    case Where::between:
    case Where::after_cr: // the last line may lack the LF of its CR LF too
        end_line(d, PRIMEPAIRS_PIECE_STREAM_END);
        return;
    case Where::after_minus:
        refuse_lone_minus(d);
        return;
    case Where::in_number:
        d.now.where = Where::between;
        take_number(d, d.now.negative, d.now.magnitude, d.now.number_column);
        if (d.now.where == Where::between && d.status == PRIMEPAIRS_FEED_OK) {
            end_line(d, PRIMEPAIRS_PIECE_STREAM_END);
        }
        return;
    case Where::skipping:
        return;
    }
}

// Back to the start of a stream, keeping the callbacks and a short text's memory.
void reset(Decoder &d)
{
    if (d.capacity > kept_text_capacity) {
        std::free(d.text);
        d.text = nullptr;
        d.capacity = 0;
    }
    d.status = PRIMEPAIRS_FEED_OK;
    d.line = 0;
    start_line(d, nullptr);
}

primepairs_decoder *new_decoder()
{
    // malloc and placement new, not operator new: C programs link this
    // library without the C++ runtime.
    void *memory = std::malloc(sizeof(primepairs_decoder));
    if (memory == nullptr) {
        return nullptr;
    }
    auto *decoder = new (memory) primepairs_decoder;
    const primepairs_detail::CpuPaths &paths = primepairs_detail::cpu_paths();
    decoder->take_pairs = paths.take_pairs;
    decoder->take_lines = paths.take_lines;
    reset(*decoder);
    return decoder;
}

} // namespace

void primepairs_detail::set_decode_path(primepairs_decoder *decoder, InstructionSet set)
{
    const CpuPaths &paths = cpu_paths_for(set);
    decoder->take_pairs = paths.take_pairs;
    decoder->take_lines = paths.take_lines;
}

extern "C" {

primepairs_decoder *primepairs_decoder_new(primepairs_text_fn *on_text, primepairs_refusal_fn *on_refusal, void *user)
{
    primepairs_decoder *decoder = new_decoder();
    if (decoder != nullptr) {
        decoder->on_text = on_text;
        decoder->on_refusal = on_refusal;
        decoder->user = user;
    }
    return decoder;
}

primepairs_decoder *primepairs_decoder_new_pieces(primepairs_piece_fn *on_piece, primepairs_refusal_fn *on_refusal,
                                                  void *user, std::size_t hold)
{
    primepairs_decoder *decoder = new_decoder();
    if (decoder != nullptr) {
        decoder->on_piece = on_piece;
        decoder->on_refusal = on_refusal;
        decoder->user = user;
        decoder->hold = std::max<std::size_t>(hold, 1);
    }
    return decoder;
}

primepairs_feed_status primepairs_decoder_feed(primepairs_decoder *decoder, const void *data, std::size_t size)
{
    if (decoder->status == PRIMEPAIRS_FEED_OK && size > 0) {
        const auto *bytes = static_cast<const char *>(data);
        scan(*decoder, bytes, bytes + size);
    }
    return decoder->status;
}

primepairs_feed_status primepairs_decoder_finish(primepairs_decoder *decoder)
{
    if (decoder->status == PRIMEPAIRS_FEED_OK) {
        end_stream(*decoder);
    }
    const primepairs_feed_status status = decoder->status;
    reset(*decoder);
    return status;
}

void primepairs_decoder_reset(primepairs_decoder *decoder)
{
    reset(*decoder);
}

void primepairs_decoder_free(primepairs_decoder *decoder)
{
    if (decoder != nullptr) {
        std::free(decoder->text);
        decoder->~primepairs_decoder();
        std::free(decoder);
    }
}

} // extern "C"
