/*
 * Preloaded into the program to make large zero-filled allocations fail, as
 * they would when memory runs out.  Small ones, such as the C library's own
 * at start-up, go through.
 */
#include <errno.h>
#include <stddef.h>

void *__libc_calloc(size_t count, size_t size);

void *calloc(size_t count, size_t size)
{
    if (size != 0 && count > (size_t)(256 * 1024) / size) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_calloc(count, size);
}
