#include "reader.h"

#include "cli.h"
#include "decode.h"
#include "pair_lookup.h"

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Magnitudes saturate here, so that a number of any length is read in
// 64 bits; anything this large is out of range anyway.
constexpr std::uint64_t magnitude_cap = 9'999'999'999'999;
constexpr std::uint64_t saturated = magnitude_cap + 1;

std::uint64_t add_digit(std::uint64_t magnitude, unsigned digit)
{
    magnitude = magnitude * 10 + digit;
    return magnitude > magnitude_cap ? saturated : magnitude;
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

struct Reader {
    const char *name;
    std::FILE *out;
    std::FILE *err;
    DecodeResult result;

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

std::uint64_t column_of(const Reader &reader, const char *at)
{
    return reader.column_base + static_cast<std::uint64_t>(at - reader.line_start) + 1;
}

// The one message of a refused line; the line's text is dropped.
void refuse(Reader &reader, const char *what)
{
    (void)std::fprintf(reader.err, "%s: %s:%" PRIu64 ": %s\n", program_name(), reader.name, reader.line, what);
    ++reader.result.refused;
    reader.where = Where::skipping;
}

void refuse_byte(Reader &reader, char at, std::uint64_t column)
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
    refuse(reader, what);
}

void refuse_byte(Reader &reader, const char *at)
{
    refuse_byte(reader, *at, column_of(reader, at));
}

void refuse_lone_minus(Reader &reader)
{
    char what[64];
    (void)std::snprintf(what, sizeof what, "column %" PRIu64 ": '-' not followed by a digit", reader.pending_column);
    refuse(reader, what);
}

void refuse_pair(Reader &reader, std::int32_t second, primepairs_pair_status status, const primepairs_pair &pair)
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
                            is_first ? reader.first : second, pair.byte,
                            is_first ? pair.first_prime : pair.second_prime);
        break;
    }
    case PRIMEPAIRS_PAIR_OK:
        return;
    }
    char what[192];
    (void)std::snprintf(what, sizeof what, "pair %" PRIu64 " (%" PRId32 " %" PRId32 "): %s", reader.numbers / 2,
                        reader.first, second, why);
    refuse(reader, what);
}

void refuse_out_of_range(Reader &reader, bool negative, std::uint64_t magnitude, std::uint64_t column)
{
    char what[96];
    if (magnitude == saturated) {
        (void)std::snprintf(what, sizeof what, "column %" PRIu64 ": number out of range: 14 digits or more", column);
    } else {
        (void)std::snprintf(what, sizeof what, "column %" PRIu64 ": number out of range: %s%" PRIu64, column,
                            negative ? "-" : "", magnitude);
    }
    refuse(reader, what);
}

// Grows the text by one byte, the slow way; false when memory ran out.
bool grow_text(Reader &reader)
{
    const std::size_t grown = reader.capacity == 0 ? 256 : 2 * reader.capacity;
    auto *text = static_cast<char *>(std::realloc(reader.text, grown));
    if (text == nullptr) {
        reader.result.fault = StreamFault::memory;
        reader.result.error = ENOMEM;
        return false;
    }
    reader.text = text;
    reader.capacity = grown;
    return true;
}

bool append_byte(Reader &reader, char byte)
{
    if (reader.length == reader.capacity && !grow_text(reader)) {
        return false;
    }
    reader.text[reader.length++] = byte;
    return true;
}

// Takes the number just read, which starts at start, or at the column
// pending_column holds when start is null.  Returns false when the line was
// refused or the reader faulted.
inline bool take_number(Reader &reader, bool negative, std::uint64_t magnitude, const char *start)
{
    if (magnitude > (std::uint64_t{1} << 31U) - (negative ? 0 : 1)) {
        refuse_out_of_range(reader, negative, magnitude,
                            start != nullptr ? column_of(reader, start) : reader.pending_column);
        return false;
    }
    // In range, so the narrowing and the negation are exact.
    const auto value_magnitude = static_cast<std::uint32_t>(magnitude);
    const auto value = static_cast<std::int32_t>(negative ? 0U - value_magnitude : value_magnitude);
    if (reader.numbers++ % 2 == 0) {
        reader.first = value;
        return true;
    }
    primepairs_pair pair{};
    const primepairs_pair_status status = primepairs_decode_pair(reader.first, value, &pair);
    if (status != PRIMEPAIRS_PAIR_OK) {
        refuse_pair(reader, value, status, pair);
        return false;
    }
    // The byte as it stood in the text: -23 is 0xE9.
    return append_byte(reader, static_cast<char>(static_cast<unsigned char>(pair.byte)));
}

void start_line(Reader &reader, const char *start)
{
    ++reader.line;
    ++reader.result.lines;
    reader.column_base = 0;
    reader.line_start = start;
    reader.where = Where::between;
    reader.numbers = 0;
    reader.length = 0;
}

// The line ended well-formed so far: it is good unless a number has no pair.
// Returns false when the reader faulted.
bool finish_line(Reader &reader)
{
    if (reader.numbers % 2 != 0) {
        char what[96];
        (void)std::snprintf(what, sizeof what, "odd count of numbers (%" PRIu64 "): %" PRId32 " has no pair",
                            reader.numbers, reader.first);
        refuse(reader, what);
        return true;
    }
    if (!append_byte(reader, '\n')) {
        return false;
    }
    errno = 0;
    if (std::fwrite(reader.text, 1, reader.length, reader.out) != reader.length) {
        reader.result.fault = StreamFault::write;
        reader.result.error = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

// Reads a number of at most four digits, the most a good pair's number has,
// at p: advances p past it and returns true, or returns false with p
// anywhere when there is no such number there.
inline bool read_small_number(const char *&p, bool &negative, std::uint32_t &magnitude)
{
    negative = *p == '-';
    p += negative ? 1 : 0;
    auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
    if (digit >= 10) {
        return false;
    }
    const char *const digits = p;
    magnitude = digit;
    while ((digit = static_cast<unsigned>(static_cast<unsigned char>(*++p)) - '0') < 10) {
        magnitude = magnitude * 10 + digit;
    }
    return p - digits <= 4;
}

// The fast way through a line: whole good pairs, one after another, each
// followed by a separator or the line's end, decoded by the look-up alone.
// It stops before the first pair it cannot take so, and leaves p there for
// the scan below, which reads that pair again and words any fault; so it
// decides nothing that the scan would decide otherwise.  Starts with no
// number of a pair pending.  Returns false when memory ran out.
bool take_good_pairs(Reader &reader, const char *&p, const char *end)
{
    for (;;) {
        const char *q = p;
        bool first_negative = false;
        bool second_negative = false;
        std::uint32_t first = 0;
        std::uint32_t second = 0;
        if (!read_small_number(q, first_negative, first) || (*q != ' ' && *q != '\t')) {
            return true;
        }
        while (*++q == ' ' || *q == '\t') {
        }
        // The sentinel at end is no separator or line end, so q == end stops here too.
        if (!read_small_number(q, second_negative, second) || q == end ||
            follows[static_cast<unsigned char>(*q)] == other || first_negative != second_negative) {
            return true;
        }
        const std::uint32_t byte = primepairs_detail::lookup_byte_magnitude(first, second, first_negative);
        if (byte == 0) {
            return true;
        }
        if (!append_byte(reader, static_cast<char>(first_negative ? 0U - byte : byte))) {
            return false;
        }
        reader.numbers += 2;
        p = q;
        while (*p == ' ' || *p == '\t') {
            ++p;
        }
    }
}

// Scans the chunk [p, end), whose end holds a sentinel that is no digit,
// space or tab.  Returns false when the reader faulted.
bool scan(Reader &reader, const char *p, const char *end)
{
    reader.line_start = p;
    for (;;) {
        switch (reader.where) {
        case Where::between:
            // The common case, one whole number after another, stays in this loop.
            for (;;) {
                while (*p == ' ' || *p == '\t') {
                    ++p;
                }
                if (reader.numbers % 2 == 0 && !take_good_pairs(reader, p, end)) {
                    return false;
                }
                if (p == end) {
                    return true;
                }
                const char *const start = p;
                const bool negative = *p == '-';
                p += negative ? 1 : 0;
                auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
                if (digit >= 10) {
                    if (!negative) {
                        break;
                    }
                    reader.negative = true;
                    reader.pending_column = column_of(reader, start);
                    reader.where = Where::after_minus;
                    break;
                }
                std::uint64_t magnitude = digit;
                while ((digit = static_cast<unsigned>(static_cast<unsigned char>(*++p)) - '0') < 10) {
                    magnitude = add_digit(magnitude, digit);
                }
                if (p == end) {
                    reader.negative = negative;
                    reader.magnitude = magnitude;
                    reader.pending_column = column_of(reader, start);
                    reader.where = Where::in_number;
                    return true;
                }
                if (follows[static_cast<unsigned char>(*p)] == other) {
                    refuse_byte(reader, p);
                    break;
                }
                if (!take_number(reader, negative, magnitude, start)) {
                    if (reader.result.fault != StreamFault::none) {
                        return false;
                    }
                    break;
                }
            }
            if (reader.where != Where::between) {
                break;
            }
            // Neither a number nor a separator: the line's end, or a fault.
            if (*p == '\n') {
                if (!finish_line(reader)) {
                    return false;
                }
                start_line(reader, ++p);
            } else if (*p == '\r') {
                reader.pending_column = column_of(reader, p);
                reader.where = Where::after_cr;
                ++p;
            } else {
                refuse_byte(reader, p);
            }
            break;

        case Where::after_minus:
            if (p == end) {
                return true;
            }
            if (static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0' >= 10) {
                refuse_lone_minus(reader);
                break;
            }
            reader.magnitude = 0;
            reader.where = Where::in_number;
            [[fallthrough]];

        case Where::in_number: {
            std::uint64_t magnitude = reader.magnitude;
            for (unsigned digit; (digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0') < 10; ++p) {
                magnitude = add_digit(magnitude, digit);
            }
            reader.magnitude = magnitude;
            if (p == end) {
                return true;
            }
            // As in the loop above: what follows is checked before the number is taken.
            if (follows[static_cast<unsigned char>(*p)] == other) {
                refuse_byte(reader, p);
                break;
            }
            reader.where = Where::between;
            if (!take_number(reader, reader.negative, magnitude, nullptr) && reader.result.fault != StreamFault::none) {
                return false;
            }
            break;
        }

        case Where::after_cr:
            if (p == end) {
                return true;
            }
            if (*p != '\n') {
                // The CR is what is wrong, wherever the chunk boundary fell.
                refuse_byte(reader, '\r', reader.pending_column);
                break;
            }
            if (!finish_line(reader)) {
                return false;
            }
            start_line(reader, ++p);
            break;

        case Where::skipping: {
            const auto *newline = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (newline == nullptr) {
                return true;
            }
            start_line(reader, p = newline + 1);
            break;
        }
        }
    }
}

// The input ended: a line without its LF is still a line.  Returns false
// when the reader faulted.
bool finish_input(Reader &reader)
{
    if (reader.where == Where::between && reader.column_base == 0) {
        return true;
    }
    ++reader.result.lines;
    switch (reader.where) {
    case Where::between:
    case Where::after_cr: // the last line may lack the LF of its CR LF too
        return finish_line(reader);
    case Where::after_minus:
        refuse_lone_minus(reader);
        return true;
    case Where::in_number:
        if (!take_number(reader, reader.negative, reader.magnitude, nullptr)) {
            return reader.result.fault == StreamFault::none;
        }
        return finish_line(reader);
    case Where::skipping:
        return true;
    }
    return true;
}

} // namespace

DecodeResult decode_stream(std::FILE *in, const char *name, std::FILE *out, std::FILE *err)
{
    Reader reader{name, out, err, {}};
    // One byte more for the sentinel that ends the scans.  Static, not on
    // the stack, where stack-clash protection would touch all 16 pages on
    // entry however short the input; the programs are single-threaded.
    static char chunk[read_chunk_size + 1];
    for (;;) {
        errno = 0;
        const std::size_t got = std::fread(chunk, 1, read_chunk_size, in);
        if (got > 0) {
            // The sentinel: no digit, space or tab, so every scan stops at the end.
            chunk[got] = '\0';
            if (!scan(reader, chunk, chunk + got)) {
                break;
            }
            reader.column_base += static_cast<std::uint64_t>(chunk + got - reader.line_start);
        }
        if (got < read_chunk_size) {
            if (std::ferror(in) != 0) {
                reader.result.fault = StreamFault::read;
                reader.result.error = errno != 0 ? errno : EIO;
            } else {
                (void)finish_input(reader);
            }
            break;
        }
    }
    std::free(reader.text);
    return reader.result;
}
