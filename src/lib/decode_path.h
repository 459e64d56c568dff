// Which path a stream decoder reads good pairs by: for the tests and fuzz
// targets that hold the vector paths to the scalar one.
#ifndef PRIMEPAIRS_DECODE_PATH_H
#define PRIMEPAIRS_DECODE_PATH_H

#include "cpu_paths.h"

#include <primepairs/decode.h>

namespace primepairs_detail {

// A new decoder takes the path cpu_paths() gives; this sets set's, or the
// widest the CPU has when it lacks set.  The plain and SSE2 paths decode
// alike, a pair at a time.
void set_decode_path(primepairs_decoder *decoder, InstructionSet set);

} // namespace primepairs_detail

#endif
