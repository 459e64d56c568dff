// The stream decoder: a state machine over the bytes fed to it, read where
// they lie, which keeps a number, a minus sign or a CR across feeds, so that
// any split of the input reads alike.
#include <primepairs/decode.h>

#include "pair_lookup.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The fast path reads a pair without a bounds check, so it runs only while
// this many bytes are left: a sign, four digits and the byte after them,
// eight separators and the byte after them, a sign, four digits and the
// byte after them make 21.  The scan, which checks every bound, reads the
// rest.
constexpr std::ptrdiff_t fast_lookahead = 32;
constexpr int most_separators_in_a_pair = 8;

// A line's text above this is let go at the end of a stream, so that one
// long line does not hold its memory for the streams after it.
constexpr std::size_t kept_text_capacity = std::size_t{64} * 1024;

// Magnitudes saturate here, so that a number of any length is read in
// 64 bits; anything this large is out of range anyway.
constexpr std::uint64_t magnitude_cap = 9'999'999'999'999;
constexpr std::uint64_t saturated = magnitude_cap + 1;

std::uint64_t add_digit(std::uint64_t magnitude, unsigned digit)
{
    magnitude = magnitude * 10 + digit;
    return magnitude > magnitude_cap ? saturated : magnitude;
}

unsigned digit_of(char c)
{
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

// Where the scan stood when a chunk ran out.
enum class Where {
    between,     // before a separator, a number or the line's end
    after_minus, // a minus sign read, its digits not yet
    in_number,   // digits being read
    after_cr,    // a CR read; only a LF may follow
    skipping,    // the line is refused: its rest is passed over
};

enum : unsigned char { other = 0, separator = 1, line_end = 2 };

// What may follow a number: a space or tab, or the line's end (CR or LF).
constexpr std::array<unsigned char, 256> make_follows()
{
    std::array<unsigned char, 256> kinds{};
    kinds[' '] = separator;
    kinds['\t'] = separator;
    kinds['\r'] = line_end;
    kinds['\n'] = line_end;
    return kinds;
}

constexpr std::array<unsigned char, 256> follows = make_follows();

bool is_separator(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

struct primepairs_decoder {
    primepairs_text_fn *on_text = nullptr;
    primepairs_refusal_fn *on_refusal = nullptr;
    void *user = nullptr;
    primepairs_feed_status status = PRIMEPAIRS_FEED_OK;

    std::uint64_t line = 1;
    // The column of a byte is column_base plus its distance from line_start,
    // plus one: column_base counts the line's bytes in earlier chunks.
    std::uint64_t column_base = 0;
    const char *line_start = nullptr;
    Where where = Where::between;

    // The number being read, and where it or the CR being read began.
    bool negative = false;
    std::uint64_t magnitude = 0;
    std::uint64_t pending_column = 0;

    // The line so far: its numbers, the first of a pair waiting for the
    // second, and the text of the pairs decoded.
    std::uint64_t numbers = 0;
    std::int32_t first = 0;
    char *text = nullptr;
    std::size_t length = 0;
    std::size_t capacity = 0;
};

namespace {

using Decoder = primepairs_decoder;

std::uint64_t column_of(const Decoder &d, const char *at)
{
    return d.column_base + static_cast<std::uint64_t>(at - d.line_start) + 1;
}

// The one call of a refused line; the line's text is dropped.
void refuse(Decoder &d, const char *what)
{
    if (d.on_refusal(d.user, d.line, what) != 0) {
        d.status = PRIMEPAIRS_FEED_STOPPED;
    }
    d.where = Where::skipping;
}

void refuse_byte(Decoder &d, char at, std::uint64_t column)
{
    const auto byte = static_cast<unsigned char>(at);
    char what[64];
    // Printable ASCII is shown as itself, anything else by its value.
    if (byte >= 0x21 && byte <= 0x7E) {
        (void)std::snprintf(what, sizeof what, "column %" PRIu64 ": unexpected character '%c'", column, at);
    } else {
        (void)std::snprintf(what, sizeof what, "column %" PRIu64 ": unexpected byte 0x%02X", column,
                            static_cast<unsigned>(byte));
    }
    refuse(d, what);
}

void refuse_byte(Decoder &d, const char *at)
{
    refuse_byte(d, *at, column_of(d, at));
}

void refuse_lone_minus(Decoder &d)
{
    char what[64];
    (void)std::snprintf(what, sizeof what, "column %" PRIu64 ": '-' not followed by a digit", d.pending_column);
    refuse(d, what);
}

void refuse_pair(Decoder &d, std::int32_t second, primepairs_pair_status status, const primepairs_pair &pair)
{
    char why[96];
    switch (status) {
    case PRIMEPAIRS_PAIR_ZERO:
        (void)std::snprintf(why, sizeof why, "a number is zero");
        break;
    case PRIMEPAIRS_PAIR_MIXED_SIGNS:
        (void)std::snprintf(why, sizeof why, "the numbers differ in sign");
        break;
    case PRIMEPAIRS_PAIR_NOT_A_BYTE:
        (void)std::snprintf(why, sizeof why, "common factor %" PRId32 " is not a byte value (-128 to 127)", pair.byte);
        break;
    case PRIMEPAIRS_PAIR_FIRST_NOT_A_PRIME:
    case PRIMEPAIRS_PAIR_SECOND_NOT_A_PRIME: {
        const bool is_first = status == PRIMEPAIRS_PAIR_FIRST_NOT_A_PRIME;
        (void)std::snprintf(why, sizeof why, "%" PRId32 " / %" PRId32 " = %" PRId32 " is not a prime of the table",
                            is_first ? d.first : second, pair.byte, is_first ? pair.first_prime : pair.second_prime);
        break;
    }
    case PRIMEPAIRS_PAIR_OK:
        return;
    }
    char what[192];
    (void)std::snprintf(what, sizeof what, "pair %" PRIu64 " (%" PRId32 " %" PRId32 "): %s", d.numbers / 2, d.first,
                        second, why);
    refuse(d, what);
}

void refuse_out_of_range(Decoder &d, bool negative, std::uint64_t magnitude, std::uint64_t column)
{
    char what[96];
    if (magnitude == saturated) {
        (void)std::snprintf(what, sizeof what, "column %" PRIu64 ": number out of range: 14 digits or more", column);
    } else {
        (void)std::snprintf(what, sizeof what, "column %" PRIu64 ": number out of range: %s%" PRIu64, column,
                            negative ? "-" : "", magnitude);
    }
    refuse(d, what);
}

// Grows the text by one byte, the slow way; false when memory ran out.
bool grow_text(Decoder &d)
{
    const std::size_t grown = d.capacity == 0 ? 256 : 2 * d.capacity;
    auto *text = static_cast<char *>(std::realloc(d.text, grown));
    if (text == nullptr) {
        d.status = PRIMEPAIRS_FEED_NO_MEMORY;
        return false;
    }
    d.text = text;
    d.capacity = grown;
    return true;
}

bool append_byte(Decoder &d, char byte)
{
    if (d.length == d.capacity && !grow_text(d)) {
        return false;
    }
    d.text[d.length++] = byte;
    return true;
}

// Takes the number just read, which starts at start, or at the column
// pending_column holds when start is null.  A refused pair or a number out
// of range refuses the line.
void take_number(Decoder &d, bool negative, std::uint64_t magnitude, const char *start)
{
    if (magnitude > (std::uint64_t{1} << 31U) - (negative ? 0 : 1)) {
        refuse_out_of_range(d, negative, magnitude, start != nullptr ? column_of(d, start) : d.pending_column);
        return;
    }
    // In range, so the narrowing and the negation are exact.
    const auto value_magnitude = static_cast<std::uint32_t>(magnitude);
    const auto value = static_cast<std::int32_t>(negative ? 0U - value_magnitude : value_magnitude);
    if (d.numbers++ % 2 == 0) {
        d.first = value;
        return;
    }
    primepairs_pair pair{};
    const primepairs_pair_status status = primepairs_decode_pair(d.first, value, &pair);
    if (status != PRIMEPAIRS_PAIR_OK) {
        refuse_pair(d, value, status, pair);
        return;
    }
    // The byte as it stood in the text: -23 is 0xE9.
    (void)append_byte(d, static_cast<char>(static_cast<unsigned char>(pair.byte)));
}

void start_line(Decoder &d, const char *start)
{
    ++d.line;
    d.column_base = 0;
    d.line_start = start;
    d.where = Where::between;
    d.numbers = 0;
    d.length = 0;
}

// The line ended well-formed so far: it is good unless a number has no pair.
void end_line(Decoder &d)
{
    if (d.numbers % 2 != 0) {
        char what[96];
        (void)std::snprintf(what, sizeof what, "odd count of numbers (%" PRIu64 "): %" PRId32 " has no pair", d.numbers,
                            d.first);
        refuse(d, what);
        return;
    }
    if (d.on_text(d.user, d.text != nullptr ? d.text : "", d.length) != 0) {
        d.status = PRIMEPAIRS_FEED_STOPPED;
    }
}

// Reads a number of at most four digits, the most a good pair's number has,
// at p: advances p past it and returns true, or returns false with p
// anywhere when there is no such number there.  Reads at most six bytes.
inline bool read_small_number(const char *&p, bool &negative, std::uint32_t &magnitude)
{
    negative = *p == '-';
    p += negative ? 1 : 0;
    auto digit = digit_of(*p);
    if (digit >= 10) {
        return false;
    }
    magnitude = digit;
    for (int digits = 1; (digit = digit_of(*++p)) < 10; ++digits) {
        if (digits == 4) {
            return false;
        }
        magnitude = magnitude * 10 + digit;
    }
    return true;
}

// The fast way through a line: whole good pairs, one after another, each
// followed by a separator or the line's end, decoded by the look-up alone.
// It stops before the first pair it cannot take so, and returns where, for
// the scan, which reads that pair again and words any fault; so it decides
// nothing that the scan would decide otherwise.  Starts with no number of a
// pair pending.
const char *take_good_pairs(Decoder &d, const char *p, const char *end)
{
    while (end - p >= fast_lookahead) {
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
        if (!read_small_number(q, second_negative, second) || follows[static_cast<unsigned char>(*q)] == other ||
            first_negative != second_negative) {
            return p;
        }
        const std::uint32_t byte = primepairs_detail::lookup_byte_magnitude(first, second, first_negative);
        if (byte == 0) {
            return p;
        }
        if (!append_byte(d, static_cast<char>(first_negative ? 0U - byte : byte))) {
            return p;
        }
        d.numbers += 2;
        p = q;
        while (p != end && is_separator(*p)) {
            ++p;
        }
    }
    return p;
}

// Each scan_ function reads on from p in its state, and returns where it
// stopped: end when the chunk ran out, or the next byte to read, in the
// state it left the decoder in.  Each either reads a byte or changes the
// state, so the loop in scan always moves on.

const char *scan_between(Decoder &d, const char *p, const char *end)
{
    // The common case, one whole number after another, stays in this loop.
    for (;;) {
        while (p != end && is_separator(*p)) {
            ++p;
        }
        if (d.numbers % 2 == 0 && end - p >= fast_lookahead) {
            p = take_good_pairs(d, p, end);
            if (d.status != PRIMEPAIRS_FEED_OK) {
                return p;
            }
        }
        if (p == end) {
            return end;
        }
        const char *const start = p;
        const bool negative = *p == '-';
        p += negative ? 1 : 0;
        auto digit = p != end ? digit_of(*p) : 10U;
        if (digit >= 10) {
            if (!negative) {
                break;
            }
            d.negative = true;
            d.pending_column = column_of(d, start);
            d.where = Where::after_minus;
            return p;
        }
        std::uint64_t magnitude = digit;
        while (++p != end && (digit = digit_of(*p)) < 10) {
            magnitude = add_digit(magnitude, digit);
        }
        if (p == end) {
            d.negative = negative;
            d.magnitude = magnitude;
            d.pending_column = column_of(d, start);
            d.where = Where::in_number;
            return end;
        }
        // What follows a number is judged before the number is taken.
        if (follows[static_cast<unsigned char>(*p)] == other) {
            refuse_byte(d, p);
            return p;
        }
        take_number(d, negative, magnitude, start);
        if (d.where != Where::between || d.status != PRIMEPAIRS_FEED_OK) {
            return p;
        }
    }
    // Neither a number nor a separator: the line's end, or a fault.
    if (*p == '\n') {
        end_line(d);
        start_line(d, p + 1);
        return p + 1;
    }
    if (*p == '\r') {
        d.pending_column = column_of(d, p);
        d.where = Where::after_cr;
        return p + 1;
    }
    refuse_byte(d, p);
    return p;
}

const char *scan_after_minus(Decoder &d, const char *p)
{
    if (digit_of(*p) >= 10) {
        refuse_lone_minus(d);
        return p;
    }
    d.magnitude = 0;
    d.where = Where::in_number;
    return p;
}

const char *scan_number(Decoder &d, const char *p, const char *end)
{
    std::uint64_t magnitude = d.magnitude;
    for (unsigned digit; p != end && (digit = digit_of(*p)) < 10; ++p) {
        magnitude = add_digit(magnitude, digit);
    }
    d.magnitude = magnitude;
    if (p == end) {
        return end;
    }
    // As in scan_between: what follows is judged before the number is taken.
    if (follows[static_cast<unsigned char>(*p)] == other) {
        refuse_byte(d, p);
        return p;
    }
    d.where = Where::between;
    take_number(d, d.negative, magnitude, nullptr);
    return p;
}

const char *scan_after_cr(Decoder &d, const char *p)
{
    if (*p != '\n') {
        // The CR is what is wrong, wherever the chunk boundary fell.
        refuse_byte(d, '\r', d.pending_column);
        return p;
    }
    end_line(d);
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
    d.line_start = p;
    while (p != end && d.status == PRIMEPAIRS_FEED_OK) {
        switch (d.where) {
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
    d.column_base += static_cast<std::uint64_t>(end - d.line_start);
}

// The stream ended: a line without its LF is still a line.
void end_stream(Decoder &d)
{
    if (d.where == Where::between && d.column_base == 0) {
        return;
    }
    switch (d.where) {
    case Where::between:
    case Where::after_cr: // the last line may lack the LF of its CR LF too
        end_line(d);
        return;
    case Where::after_minus:
        refuse_lone_minus(d);
        return;
    case Where::in_number:
        d.where = Where::between;
        take_number(d, d.negative, d.magnitude, nullptr);
        if (d.where == Where::between && d.status == PRIMEPAIRS_FEED_OK) {
            end_line(d);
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

} // namespace

extern "C" {

primepairs_decoder *primepairs_decoder_new(primepairs_text_fn *on_text, primepairs_refusal_fn *on_refusal, void *user)
{
    // malloc and placement new, not operator new: C programs link this
    // library without the C++ runtime.
    void *memory = std::malloc(sizeof(primepairs_decoder));
    if (memory == nullptr) {
        return nullptr;
    }
    auto *decoder = new (memory) primepairs_decoder;
    decoder->on_text = on_text;
    decoder->on_refusal = on_refusal;
    decoder->user = user;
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

void primepairs_decoder_free(primepairs_decoder *decoder)
{
    if (decoder != nullptr) {
        std::free(decoder->text);
        decoder->~primepairs_decoder();
        std::free(decoder);
    }
}

} // extern "C"
