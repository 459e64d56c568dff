// Encoding input lines into value lines as their bytes arrive, holding no
// line: the encoder's side of primepairs-encode, apart from its I/O.
#ifndef PRIMEPAIRS_LINE_ENCODER_H
#define PRIMEPAIRS_LINE_ENCODER_H

#include "stream_io.h"

#include <cstddef>
#include <cstdint>

// Input bytes encoded at a time: their values fit a small array, and their
// fields, PRIMEPAIRS_FORMAT_MAX each, a fraction of the output's buffer.
inline constexpr std::size_t encode_block = 512;

struct LineEncoder {
    Output *out = nullptr;
    char delimiter = '\n'; // what ends an input line: LF, or NUL with -z
    // A line holding a NUL, which no value line can hold: its number, from
    // 1, and the NUL's column, from 1.  Returns false to stop encoding.
    bool (*on_nul)(void *context, std::uint64_t line, std::uint64_t column) = nullptr;
    void *context = nullptr;

    std::uint64_t line = 1;   // the line being read
    std::uint64_t column = 0; // its bytes read so far
    bool skipping = false;    // the line held a NUL: its rest is passed over
    std::int32_t values[2 * encode_block] = {};
};

// Encodes size bytes: each line they end becomes a value line in out.
// Returns false when out could not be written or on_nul said stop.
bool encode_bytes(LineEncoder &e, const char *bytes, std::size_t size);

// The input ended: a last line without its delimiter is encoded too.  Then
// lines count from 1 again.  Returns false as encode_bytes does.
bool encode_end(LineEncoder &e);

// The input broke off: its last line, cut short, is dropped, or cut off
// with a pair no decoder takes when part of it is already written.  Then
// lines count from 1 again.
void encode_abandon(LineEncoder &e);

#endif
