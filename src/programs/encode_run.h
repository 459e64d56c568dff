// primepairs-encode's work, apart from its command line: its inputs read
// as one stream and encoded, on one thread or many, into an output.
#ifndef PRIMEPAIRS_ENCODE_RUN_H
#define PRIMEPAIRS_ENCODE_RUN_H

#include "line_encoder.h"
#include "output.h"

#include <cstddef>
#include <cstdint>

struct EncodeSettings {
    char delimiter = '\n';  // what ends an input line: LF, or NUL with -z
    std::uint32_t seed = 1; // the generator's, as srand's
    unsigned threads = 1;   // 1: one thread, reading as the input comes
    // Bytes read at a time on one thread: a value line is nine times its
    // text, so this fills about one output buffer (encode_output_size).
    std::size_t read_size = std::size_t{16} * 1024;
    // Bytes of input a job takes, where threads encode: its value text,
    // nine or so times as much, is what the job holds until it is written,
    // and each thread holds two jobs.
    std::size_t piece = std::size_t{64} * 1024;
};

// Encodes the named inputs into out, as run_inputs reads them; the exit
// status, with every fault said.  out, of encode_output_size bytes at
// least, stays open.
int encode_run(char *const names[], int count, const EncodeSettings &settings, Output &out);

#endif
