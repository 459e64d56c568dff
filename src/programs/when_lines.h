// primepairs-decode --when's reading: each input's lines, decoded and
// gathered in batches, and a long line searched as it comes.
#ifndef PRIMEPAIRS_WHEN_LINES_H
#define PRIMEPAIRS_WHEN_LINES_H

#include "inputs.h"
#include "when_state.h"

#include <primepairs/decode.h>

#include <cstddef>

// The decoder that tells w what it makes of each line, holding up to hold
// bytes of its text.
primepairs_decoder *new_line_decoder(When &w, std::size_t hold);

// The inputs' bytes read into w's lines.
InputSink line_sink(When &w);

#endif
