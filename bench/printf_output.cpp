// The baseline's output routine: one printf per number, as the line was first
// written.  Linked in place of src/output.cpp into primepairs_printf.
#include "output.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

int write_value_line(std::FILE *out, const std::int32_t *values, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) {
        if (std::fprintf(out, "%d ", values[i]) < 0) {
            return errno != 0 ? errno : EIO;
        }
    }
    if (std::fputs("\n", out) < 0) {
        return errno != 0 ? errno : EIO;
    }
    return 0;
}
