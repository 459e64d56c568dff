// The line as it was first written: one printf per number.  The reference
// both the benchmarks and the baseline program measure against.
#ifndef PRIMEPAIRS_BENCH_PRINTF_LINE_H
#define PRIMEPAIRS_BENCH_PRINTF_LINE_H

#include <cstdint>
#include <cstdio>

// Same contract as write_value_line: 0, or the errno of the failed write.
int printf_value_line(std::FILE *out, const std::int32_t *values, std::int32_t count);

#endif
