// Which path a stream decoder reads good pairs by: for the tests and fuzz
// targets that hold the vector paths to the scalar one.
#ifndef PRIMEPAIRS_DECODE_PATH_H
#define PRIMEPAIRS_DECODE_PATH_H

#include "pair_vector.h"

#include <primepairs/decode.h>

namespace primepairs_detail {

// A new decoder takes the path cpu_paths() gives; this sets another, or the
// widest the CPU has when it lacks the one asked for.
void set_decode_path(primepairs_decoder *decoder, DecodePath path);

} // namespace primepairs_detail

#endif
