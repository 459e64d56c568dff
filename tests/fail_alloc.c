/*
 * Preloaded into a program to make large allocations fail, as they would
 * when memory runs out: zero-filled ones and growing ones.  Small ones, such
 * as the C library's own at start-up, go through.
 */
#include <errno.h>
#include <stddef.h>

void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *old, size_t size);

static const size_t largest = (size_t)256 * 1024;

void *calloc(size_t count, size_t size)
{
    if (size != 0 && count > largest / size) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_calloc(count, size);
}

void *realloc(void *old, size_t size)
{
    if (size > largest) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_realloc(old, size);
}
