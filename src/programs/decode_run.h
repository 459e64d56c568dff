// primepairs-decode's work, apart from its command line: its inputs read
// and decoded, on one thread or many, into an output.
#ifndef PRIMEPAIRS_DECODE_RUN_H
#define PRIMEPAIRS_DECODE_RUN_H

#include "output.h"

#include <cstddef>

// The output's buffer: what is gathered before a write.
inline constexpr std::size_t decode_output_size = std::size_t{64} * 1024;

struct DecodeSettings {
    char terminator = '\n'; // what ends each text written
    unsigned threads = 1;   // 1: one thread, reading as the input comes
    // Bytes read at a time on one thread: a quarter of a MiB, so that a
    // large file costs few calls, and few ends of a read, which the decoder
    // reads the slow way.  (What a pipe holds is read at once, however
    // little: no line waits.)
    std::size_t read_size = std::size_t{256} * 1024;
    // Bytes of input a job takes, where threads decode: the lines that
    // start in them, read on to the last one's end.
    std::size_t piece = std::size_t{256} * 1024;
};

// Decodes the named inputs into out, as run_inputs reads them; the exit
// status, with every fault said.  out stays open.
int decode_run(char *const names[], int count, const DecodeSettings &settings, Output &out);

#endif
