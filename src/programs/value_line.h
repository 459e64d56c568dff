// Writing one value line to a stream, as primepairs prints it.
#ifndef PRIMEPAIRS_VALUE_LINE_H
#define PRIMEPAIRS_VALUE_LINE_H

#include "output.h"

#include <cstddef>
#include <cstdint>

// Bytes formatted before each write to the stream.
inline constexpr std::size_t value_line_buffer_size = std::size_t{32} * 1024;

// Writes the count values as one line through write with context: each as
// printf("%d ") would, then a newline.  Returns 0, or the errno of the
// first write that failed; nothing is written after a failure.  Not
// reentrant: it formats into one static buffer.
int write_value_line(WriteFn write, void *context, const std::int32_t *values, std::int32_t count);

#endif
