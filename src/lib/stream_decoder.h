// The stream decoder's state, and what its parts share: the C API and the
// text it holds (stream_decoder.cpp), the scan, a state machine that reads
// every byte and checks every bound, and words each refusal
// (stream_scan.cpp), and the fast path, which takes good pairs many bytes
// at a time, by the look-up or by the CPU's vectors (stream_fast_path.cpp).
// The scan is the reference: the fast path takes only what the scan would
// take alike, and leaves the rest to it.
#ifndef PRIMEPAIRS_STREAM_DECODER_H
#define PRIMEPAIRS_STREAM_DECODER_H

#include <primepairs/decode.h>

#include "kernels.h"
#include "refusal.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace primepairs_detail::stream {

// The fast path reads a pair without a bounds check, so it runs only while
// this many bytes are left: a sign and four digits, eight separators, a
// sign, and the eight bytes read at the second number's digits make 22 (the
// byte after the first number is its first separator, and the byte after
// the separators the second number's first).  The scan, which checks every
// bound, reads the rest.
inline constexpr std::ptrdiff_t fast_lookahead = 32;
inline constexpr int most_separators_in_a_pair = 8;
// After a value line shorter than a block, the next line is looked for
// whole within a block, and if it is not there, its first numbers go the
// scalar way, and the vector paths take over from this many numbers on: a
// short line would pay for a whole block to take a pair or two.
inline constexpr auto short_value_line = static_cast<std::uint64_t>(vector_lookahead);
inline constexpr std::uint64_t scalar_numbers_first = 8;

// Magnitudes saturate here, so that a number of any length is read in
// 64 bits; anything this large is out of range anyway.
inline constexpr std::uint64_t magnitude_cap = 9'999'999'999'999;
inline constexpr std::uint64_t saturated = magnitude_cap + 1;

inline unsigned digit_of(char c)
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

inline constexpr std::array<bool, 256> follows_number = make_follows_number();

inline bool may_follow_number(char c)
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

} // namespace primepairs_detail::stream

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
    primepairs_detail::stream::LineState now;

    // The vector paths' functions, null on the scalar path (cpu_paths.h).
    primepairs_detail::TakePairs take_pairs = nullptr;
    primepairs_detail::TakeLines take_lines = nullptr;
    bool after_short_value_line = false; // the last line was shorter than short_value_line
};

namespace primepairs_detail::stream {

using Decoder = primepairs_decoder;

inline std::uint64_t column_of(const Decoder &d, const char *at)
{
    return d.now.column_base + static_cast<std::uint64_t>(at - d.now.line_start) + 1;
}

inline bool pair_pending(const Decoder &d)
{
    return d.now.numbers % 2 != 0;
}

inline void stop_if(Decoder &d, int callback_result)
{
    if (callback_result != 0) {
        d.status = PRIMEPAIRS_FEED_STOPPED;
    }
}

// The one call of a refused line, and the refusals' words
// (stream_decoder.cpp).
void refuse(Decoder &d, const char *what);
void refuse_at(Decoder &d, std::uint64_t column, char *what);
void refuse_byte(Decoder &d, char byte, std::uint64_t column);
void refuse_lone_minus(Decoder &d);
void refuse_odd_count(Decoder &d);

// Makes room for one more byte of text: gives out what is held when it
// reaches the bound, or grows the buffer towards it.  False when a callback
// stopped the decoder or memory ran out (stream_decoder.cpp).
bool make_room(Decoder &d);

inline bool append_byte(Decoder &d, char byte)
{
    if (d.now.length == d.capacity && !make_room(d)) {
        return false;
    }
    d.text[d.now.length++] = byte;
    return true;
}

// Called at every LF, so it touches only what a line may read first: a
// whole new LineState costs more than the rest of an empty line.
inline void start_line(Decoder &d, const char *start)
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

// A run of count lines, each given at its LF, from a line start with
// nothing read: the state start_line would have left after each, set once.
// The last of them started at last_start, and the next starts at next.
inline void end_run_of_lines(Decoder &d, std::size_t count, const char *last_start, const char *next)
{
    d.line += count - 1;
    d.now.line_start = last_start;
    start_line(d, next);
}

// The line ended well-formed at its LF, at p: the next starts after it.
// False when a callback stopped the decoder.
inline bool next_line(Decoder &d, const char *p)
{
    end_line(d, PRIMEPAIRS_PIECE_LINE_END);
    start_line(d, p + 1);
    return d.status == PRIMEPAIRS_FEED_OK;
}

// Takes the number just read, which starts at column.  A refused pair or a
// number out of range refuses the line (stream_scan.cpp).
void take_number(Decoder &d, bool negative, std::uint64_t magnitude, std::uint64_t column);

// Scans the bytes [p, end) where they lie (stream_scan.cpp).
void scan(Decoder &d, const char *p, const char *end);

// The fast way through lines, from p, where a number starts with no number
// of a pair pending and fast_lookahead bytes are left: whole good pairs,
// and the LFs after them, until a pair it cannot take that way; returns
// where it stopped (stream_fast_path.cpp).
const char *take_good_pairs(Decoder &d, const char *p, const char *end);

} // namespace primepairs_detail::stream

#endif
