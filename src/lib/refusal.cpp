/*
 * Formats the decoder's refusals as text and maps pair statuses to fixed strings. The word_
 * functions write through snprintf bounded by refusal_size, so an overlong message is cut but
 * still terminated. word_bad_pair builds its reason first and then puts the pair in front,
 * borrowing the fixed string when the status needs no numbers.
 */
#include "refusal.h"

#include <cinttypes>
#include <cstdio>

namespace primepairs_detail {

// The range starts at 0x21, so a space is worded as byte 0x20 rather than shown as an invisible
// character.
void word_unexpected_byte(char *what, std::uint64_t column, unsigned char byte)
{
    // Printable ASCII is shown as itself, anything else by its value.
    if (byte >= 0x21 && byte <= 0x7E) {
        (void)std::snprintf(what, refusal_size, "column %" PRIu64 ": unexpected character '%c'", column,
                            static_cast<char>(byte));
    } else {
        (void)std::snprintf(what, refusal_size, "column %" PRIu64 ": unexpected byte 0x%02X", column,
                            static_cast<unsigned>(byte));
    }
}

void word_lone_minus(char *what, std::uint64_t column)
{
    (void)std::snprintf(what, refusal_size, "column %" PRIu64 ": '-' not followed by a digit", column);
}

void word_out_of_range(char *what, std::uint64_t column, bool negative, std::uint64_t magnitude, std::uint64_t digits)
{
    // A nonzero digits means magnitude was not kept, so neither it nor the sign is read. Otherwise
    // the sign is put back here, as magnitude is unsigned: true and 2147483649 give -2147483649.
    if (digits != 0) {
        (void)std::snprintf(what, refusal_size, "column %" PRIu64 ": number out of range: %" PRIu64 " digits", column,
                            digits);
    } else {
        (void)std::snprintf(what, refusal_size, "column %" PRIu64 ": number out of range: %s%" PRIu64, column,
                            negative ? "-" : "", magnitude);
    }
}

void word_bad_pair(char *what, std::uint64_t pair_number, std::int32_t first, std::int32_t second,
                   primepairs_pair_status status, const primepairs_pair &pair)
{
    char why[128];
    switch (status) {
    case PRIMEPAIRS_PAIR_NOT_A_BYTE:
        (void)std::snprintf(why, sizeof why, "common factor %" PRId32 " is not a byte value (-128 to 127)", pair.byte);
        break;
    case PRIMEPAIRS_PAIR_FIRST_NOT_A_PRIME:
    case PRIMEPAIRS_PAIR_SECOND_NOT_A_PRIME: {
        // Both statuses share one wording; this picks the number and the quotient that belong
        // together.
        const bool is_first = status == PRIMEPAIRS_PAIR_FIRST_NOT_A_PRIME;
        (void)std::snprintf(why, sizeof why, "%" PRId32 " / %" PRId32 " = %" PRId32 " is not a prime of the table",
                            is_first ? first : second, pair.byte, is_first ? pair.first_prime : pair.second_prime);
        break;
    }
    // These reasons need no values of their own, since the prefix written below shows both
    // numbers.
    default:
        (void)std::snprintf(why, sizeof why, "%s", primepairs_pair_status_text(status));
        break;
    }
    (void)std::snprintf(what, refusal_size, "pair %" PRIu64 " (%" PRId32 " %" PRId32 "): %s", pair_number, first,
                        second, why);
}

void word_odd_count(char *what, std::uint64_t numbers, std::int32_t last)
{
    (void)std::snprintf(what, refusal_size, "odd count of numbers (%" PRIu64 "): %" PRId32 " has no pair", numbers,
                        last);
}

// Copying reason first lets it point into what, as snprintf must not read from the buffer it
// writes. A reason beyond 223 characters is cut.
void word_with_column(char *what, std::uint64_t column, const char *reason)
{
    // Room for "column 18446744073709551615: " before it.
    char copy[refusal_size - 32];
    (void)std::snprintf(copy, sizeof copy, "%s", reason);
    (void)std::snprintf(what, refusal_size, "column %" PRIu64 ": %s", column, copy);
}

} // namespace primepairs_detail

extern "C" const char *primepairs_pair_status_text(primepairs_pair_status status)
{
    switch (status) {
    case PRIMEPAIRS_PAIR_OK:
        return "a good pair";
    case PRIMEPAIRS_PAIR_ZERO:
        return "a number is zero";
    case PRIMEPAIRS_PAIR_MIXED_SIGNS:
        return "the numbers differ in sign";
    case PRIMEPAIRS_PAIR_NOT_A_BYTE:
        return "the common factor is not a byte value (-128 to 127)";
    case PRIMEPAIRS_PAIR_FIRST_NOT_A_PRIME:
        return "the first number's quotient is not a prime of the table";
    case PRIMEPAIRS_PAIR_SECOND_NOT_A_PRIME:
        return "the second number's quotient is not a prime of the table";
    }
    // Reached only by a value outside the cases above, which a C caller can pass.
    return "unknown pair status";
}
