// The words of the stream decoder's refusals, apart from the scan that
// finds them: each writes one reason into a buffer of refusal_size bytes.
#ifndef PRIMEPAIRS_REFUSAL_H
#define PRIMEPAIRS_REFUSAL_H

#include <primepairs/decode.h>

#include <cstddef>
#include <cstdint>

namespace primepairs_detail {

inline constexpr std::size_t refusal_size = 256;

// "column 9: unexpected character 'a'", or "unexpected byte 0x0D" for what
// is not printable ASCII.
void word_unexpected_byte(char *what, std::uint64_t column, unsigned char byte);

// "column 5: '-' not followed by a digit".
void word_lone_minus(char *what, std::uint64_t column);

// "column 1: number out of range: -2147483649", or, for a magnitude too
// large to have been kept, its count of digits (nonzero): "23 digits".
void word_out_of_range(char *what, std::uint64_t column, bool negative, std::uint64_t magnitude, std::uint64_t digits);

// "pair 1 (72 144): 72 / 72 = 1 is not a prime of the table", for the pair
// (first, second), counted from 1, that primepairs_decode_pair refused with
// status, having filled in pair.
void word_bad_pair(char *what, std::uint64_t pair_number, std::int32_t first, std::int32_t second,
                   primepairs_pair_status status, const primepairs_pair &pair);

// "odd count of numbers (3): 735 has no pair".
void word_odd_count(char *what, std::uint64_t numbers, std::int32_t last);

// "column 70001: " before a reason that names no column of its own.
void word_with_column(char *what, std::uint64_t column, const char *reason);

} // namespace primepairs_detail

#endif
