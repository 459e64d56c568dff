// The baseline's output routine, linked in place of the value line's writer
// into primepairs_printf, so that the two programs differ only in printing;
// it prints to standard output, as the program asks of it.
#include "printf_line.h"
#include "value_line.h"

#include <cstdint>
#include <cstdio>

int write_value_line(WriteFn /*write*/, void * /*context*/, const std::int32_t *values, std::int32_t count)
{
    return printf_value_line(stdout, values, count);
}
