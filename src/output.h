// Writing the value line.
#ifndef PRIMEPAIRS_OUTPUT_H
#define PRIMEPAIRS_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Bytes formatted before each write to the stream.
inline constexpr std::size_t output_buffer_size = std::size_t{32} * 1024;

// The longest field format_value writes: "-2147483648 ".
inline constexpr std::size_t max_field_size = 12;

// Writes value in signed decimal followed by one space, as "%d " would, at
// dst, which has room for max_field_size bytes.  Returns the end of the field.
char *format_value(char *dst, std::int32_t value);

// Writes the count values as one line: each as format_value writes it, then
// a newline.  Returns 0, or the errno of the first write that failed; nothing
// is written after a failure.  Not reentrant: it formats into one static
// buffer.
int write_value_line(std::FILE *out, const std::int32_t *values, std::int32_t count);

#endif
