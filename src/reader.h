// Reading value lines back into their texts, one stream at a time.
#ifndef PRIMEPAIRS_READER_H
#define PRIMEPAIRS_READER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Bytes read at a time: numbers and line ends fall across this boundary.
inline constexpr std::size_t read_chunk_size = std::size_t{64} * 1024;

enum class StreamFault {
    none,
    read,   // the input could not be read; error holds the errno
    write,  // the output could not be written; error holds the errno
    memory, // no memory for a line's text
};

struct DecodeResult {
    std::uint64_t lines = 0;   // lines read, refused ones included
    std::uint64_t refused = 0; // lines refused, each with one message
    StreamFault fault = StreamFault::none;
    int error = 0;
};

// Reads in to its end, one value line per line, and writes each good line's
// text followed by a newline to out.  Each refused line writes nothing to out
// and one line to err, "PROGRAM: NAME:LINE: what", NAME being how the input
// is named to the user; reading goes on with the next line.  Stops at the
// first fault.  Memory grows with the longest line's text, not the input.
// Not reentrant: it reads into one static buffer.
DecodeResult decode_stream(std::FILE *in, const char *name, std::FILE *out, std::FILE *err);

#endif
