/*
 * Prints one number per call and stops at the first failure; EIO replaces a zero errno, since 0
 * means success.
 */
#include "printf_line.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

int printf_value_line(std::FILE *out, const std::int32_t *values, std::int32_t count)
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
