// The generator's encoder's fields written many at a time: sixteen pairs
// of draws a round, their products made, written out as text and packed
// together in vector registers, where the CPU has AVX-512 VBMI2.  The
// scalar path, one 8-byte field copy at a time, stays the reference and
// takes over wherever this stops.
#ifndef PRIMEPAIRS_FIELD_VECTOR_H
#define PRIMEPAIRS_FIELD_VECTOR_H

#include <primepairs/random.h>

#include <cstddef>
#include <cstdint>

namespace primepairs_detail {

enum class FieldPath : unsigned char {
    scalar,
    avx512_vbmi2, // with AVX-512 BW and VL
};

// The fastest path this CPU has.
FieldPath best_field_path();

// The indices of a round's pairs, and the bytes a round may take.
inline constexpr std::ptrdiff_t round_indices = 32;
// Input bytes left that let a round run: its stores write 64 bytes from
// where each quarter's text starts, past the text itself, and the caller's
// room for the bytes left (12 a byte) must hold them.
inline constexpr std::ptrdiff_t round_bytes_left = 32;

struct FieldRun {
    const std::uint8_t *at;     // the first index not taken
    const unsigned char *bytes; // the first byte not encoded
    char *text;                 // where the next field goes
};

// From at, the first index of a pair in the batch that ends at batch_end,
// whose flags (1 where a pair's two indices differ) lie flags_offset after
// the indices: takes rounds of sixteen pairs while a round's indices are
// in the batch and round_bytes_left bytes are left before end, writing
// each kept pair's fields for the next byte, as the scalar path would,
// and throwing away the others.  Only where the CPU has the instructions.
FieldRun write_fields_avx512(const std::uint8_t *at, const std::uint8_t *batch_end, std::size_t flags_offset,
                             const unsigned char *bytes, const unsigned char *end, char *text);

// primepairs_encode_text and primepairs_encode_lines by the path asked
// for, or the fastest the CPU has when it lacks that one: for the tests
// and fuzz targets that hold the paths equal.
std::size_t encode_text_by(primepairs_random *random, const void *bytes, std::size_t length, char *text,
                           FieldPath path);
std::size_t encode_lines_by(primepairs_random *random, const void *bytes, std::size_t length, int delimiter, char *text,
                            FieldPath path);

} // namespace primepairs_detail

#endif
