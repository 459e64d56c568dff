// What the decoder's vector paths share: a block of 64 bytes as bit masks
// (digits, spaces, minus signs), and the pairs and whole lines read from
// them, each path filling a Block its own way.  Included by each path's
// file alone, on x86-64.
#ifndef PRIMEPAIRS_PAIR_BLOCKS_H
#define PRIMEPAIRS_PAIR_BLOCKS_H

#include "cpu.h"
#include "pair_lookup.h"
#include "pair_vector.h"

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

namespace primepairs_detail {

// What the bytes of a block of 64 are, bit i for byte i; and, at the place
// of each number's last digit, the offset in bytes of that number's entry
// in byte_factors (its value clamped to the last entry, which is empty).
struct Block {
    std::uint64_t digits;
    std::uint64_t spaces;
    std::uint64_t minus;
    alignas(64) std::uint16_t entries[64];
};

inline constexpr std::uint16_t last_entry = product_limit - 1;
static_assert((last_entry << entry_shift) <= 0xFFFF, "an entry's offset must fit 16 bits");

// Where the common shape stops: the first byte that is no digit, single
// space or minus sign just before a number's digits (a LF among them), or a
// fifth digit in a row.  Before it every number is an optional minus and
// one to four digits, each apart by one space.  With line_feeds, the shape
// of whole lines: a LF ends a line rather than stopping the shape, and a
// minus may start a line as it may start the block.
inline std::uint64_t stops_with(const Block &b, std::uint64_t line_feeds)
{
    const std::uint64_t other = ~(b.digits | b.spaces | b.minus | line_feeds);
    const std::uint64_t second_space = b.spaces & (b.spaces << 1U);
    const std::uint64_t d = b.digits;
    const std::uint64_t two = d & (d << 1U);
    const std::uint64_t fifth_digit = two & (two << 2U) & (d << 4U);
    // A minus must follow a space (or start the block or a line) and come before a digit.
    const std::uint64_t stray_minus = b.minus & ~(((b.spaces | line_feeds) << 1U) | 1U);
    const std::uint64_t bare_minus = b.minus & ~(d >> 1U);
    return other | second_space | fifth_digit | stray_minus | bare_minus;
}

inline std::uint64_t shape_stops(const Block &b)
{
    return stops_with(b, 0);
}

// The last digits of the numbers whose pair can be taken: those followed by
// a byte (a space) before the first stop.
inline std::uint64_t usable_ends(const Block &b)
{
    const std::uint64_t stops = shape_stops(b);
    const std::uint64_t before_first_stop = ~stops & (stops - 1); // all 64 with no stop
    return b.digits & ~(b.digits >> 1U) & (before_first_stop >> 1U);
}

// The last digits of the numbers with a minus before them: a bit added at a
// number's first digit carries through its digits to the byte after them.
inline std::uint64_t negative_ends(const Block &b)
{
    const std::uint64_t negative_starts = (b.minus << 1U) & b.digits;
    return ((b.digits + negative_starts) & ~b.digits) >> 1U;
}

// Bit i set when an odd number of the bits up to i are: carry-less
// multiplication by all ones.
PRIMEPAIRS_TARGET_AVX2 inline std::uint64_t prefix_parity(std::uint64_t bits)
{
    const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(bits)),
                                                 _mm_set1_epi8(static_cast<char>(0xFF)), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
}

// The ends, but those of the first pair whose numbers' signs differ and of
// every pair after it.  Within a pair, from its first number's end up to
// its second's, the ends' parity is odd; a bit added at the first end
// carries to the second.
PRIMEPAIRS_TARGET_AVX2 inline std::uint64_t ends_of_one_sign(std::uint64_t ends, std::uint64_t negative)
{
    const std::uint64_t within = prefix_parity(ends);
    const std::uint64_t seconds = ends & ~within;
    const std::uint64_t first_negative = (within + (ends & within & negative)) & seconds;
    const std::uint64_t differ = (first_negative ^ negative) & seconds;
    return ends & ((differ & (0 - differ)) - 1);
}

// The byte of the pair whose numbers end at the lowest bits of ends and
// of rest, or -1 when they are no pair.
inline int pair_byte(const Block &block, std::uint64_t negative, std::uint64_t ends, std::uint64_t rest)
{
    const auto first = static_cast<unsigned>(std::countr_zero(ends));
    const std::size_t first_offset = block.entries[first];
    const std::size_t second_offset = block.entries[std::countr_zero(rest)];
    const std::uint32_t bit = shared_bit(entry_at(first_offset), entry_at(second_offset));
    const std::uint32_t sign = sign_mask(static_cast<std::uint32_t>(negative >> first) & 1U);
    const int byte = signed_byte(bit, sign);
    if (!is_small_magnitude(bit) || first_offset == second_offset) {
        return rare_pair_byte(bit, first_offset, second_offset, sign != 0);
    }
    return byte;
}

template <void (*read_block)(const char *, Block &)>
[[gnu::always_inline]] inline PairRun take_pairs(const char *p, const char *end, char *text, std::size_t room)
{
    char *out = text;
    char *const out_end = text + room;
    Block block;
    while (end - p >= vector_lookahead) {
        // A pair takes 4 bytes at least ("0 0 "): a block gives 16 bytes at most.
        if (out_end - out < 16) {
            break;
        }
        read_block(p, block);
        const std::uint64_t negative = negative_ends(block);
        const std::uint64_t usable = ends_of_one_sign(usable_ends(block), negative);
        // The ends from the first pair not taken on.
        std::uint64_t ends = usable;
        for (;;) {
            const std::uint64_t rest = ends & (ends - 1);
            if (rest == 0) {
                break;
            }
            const int byte = pair_byte(block, negative, ends, rest);
            if (byte < 0) {
                break;
            }
            *out++ = static_cast<char>(byte);
            ends = rest & (rest - 1);
        }
        // The next pair starts two bytes after the last taken.
        const std::uint64_t taken = usable & ~ends;
        if (taken == 0) {
            break;
        }
        p += std::bit_width(taken) + 1;
    }
    return {p, static_cast<std::size_t>(out - text)};
}

// Writes the bytes of the pairs whose numbers end at ends, one line's, at
// out, and moves out past them; false, with out left where it was, when
// one is no pair.
inline bool take_line_pairs(const Block &block, std::uint64_t negative, std::uint64_t ends, char *&out)
{
    char *at = out;
    while (ends != 0) {
        const std::uint64_t rest = ends & (ends - 1);
        const int byte = rest != 0 ? pair_byte(block, negative, ends, rest) : -1;
        if (byte < 0) {
            return false;
        }
        *at++ = static_cast<char>(byte);
        ends = rest & (rest - 1);
    }
    out = at;
    return true;
}

// The whole lines of one block: those whose LF comes before the first stop
// of the lines' shape, each taken while its pairs are good.  A line with
// a number left without a pair, or with a pair whose signs differ, which
// keeps the end of its first number alone, has an odd count of usable ends
// and is no line taken: its last end finds no second.
template <void (*read_block)(const char *, Block &), std::uint64_t (*read_line_feeds)(const char *)>
[[gnu::always_inline]] inline void take_lines(const char *p, const char *end, char *text, std::size_t room,
                                              LineRun &run)
{
    run.stop = p;
    run.lines = 0;
    if (end - p < vector_lookahead || room < block_text_most) {
        return;
    }
    // A line longer than the block costs a look for its LF, not a block.
    const std::uint64_t line_feeds = read_line_feeds(p);
    if (line_feeds == 0) {
        return;
    }
    Block block;
    read_block(p, block);
    const std::uint64_t stops = stops_with(block, line_feeds);
    const std::uint64_t before_first_stop = ~stops & (stops - 1);
    const std::uint64_t negative = negative_ends(block);
    const std::uint64_t ends = block.digits & ~(block.digits >> 1U) & (before_first_stop >> 1U);
    char *out = text;
    // The ends of the lines not taken yet.
    std::uint64_t pending = ends_of_one_sign(ends, negative);
    // Counted here, not in run, which the bytes written might alias.
    std::size_t lines = 0;
    for (std::uint64_t whole = line_feeds & before_first_stop; whole != 0; whole &= whole - 1) {
        const auto line_feed = static_cast<unsigned>(std::countr_zero(whole));
        const std::uint64_t from_line_feed = ~std::uint64_t{0} << line_feed;
        const std::uint64_t line_ends = pending & ~from_line_feed;
        pending &= from_line_feed;
        if (!take_line_pairs(block, negative, line_ends, out)) {
            break;
        }
        run.text_ends[lines] = static_cast<std::uint8_t>(out - text);
        run.next_starts[lines] = static_cast<std::uint8_t>(line_feed + 1);
        ++lines;
    }
    run.lines = lines;
    run.stop = lines != 0 ? p + run.next_starts[lines - 1] : p;
}

} // namespace primepairs_detail

#endif
