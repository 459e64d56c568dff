// Encoding input lines into value lines as their bytes arrive, holding no
// line: the encoder's side of primepairs-encode, apart from its I/O.
#ifndef PRIMEPAIRS_LINE_ENCODER_H
#define PRIMEPAIRS_LINE_ENCODER_H

#include "output.h"

#include <primepairs/random.h>

#include <cstddef>

// Input bytes encoded at a time: their fields take a fraction of the
// output's buffer.
inline constexpr std::size_t encode_block = 4096;

// The encoder's output buffer: writes of 128 KiB into a pipe of 1 MiB take
// a third less time than writes of 32 KiB into one of 64 KiB.  It also
// bounds how much of a line is held back while it is read, and it must
// hold what one block can become.
inline constexpr std::size_t encode_output_size = std::size_t{128} * 1024;
static_assert(encode_output_size >= PRIMEPAIRS_ENCODE_TEXT_MAX(encode_block),
              "the output must hold the fields of a whole block");

// One stream of input, however many files it is read from: every byte is
// encoded, a NUL as any other, and a line's value line ends with LF exactly
// when the line ended with its delimiter.
struct LineEncoder {
    Output *out = nullptr;
    char delimiter = '\n';      // what ends an input line: LF, or NUL with -z
    primepairs_random random{}; // seeded by the caller
};

// Encodes size bytes: each line they end becomes a value line in out, and
// the bytes of a line not yet ended are encoded into it as they come.
// Returns false when out could not be written.
bool encode_bytes(LineEncoder &e, const char *bytes, std::size_t size);

// The stream ended: a last line without its delimiter ends without LF.
// Returns false when out could not be written.
bool encode_end(LineEncoder &e);

#endif
