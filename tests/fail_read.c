/*
 * Preloaded into a program to make one file unreadable from an offset on,
 * as a bad sector makes a disk: FAIL_READ_FILE names the file and
 * FAIL_READ_AT the offset.  A read that starts before it stops short
 * there; one that starts there or past it fails with EIO.  Reads at the
 * descriptor's offset and at offsets of their own alike, through every
 * name the C library gives them.  Other files are read as ever.
 */
/* stat's, with inode numbers past 32 bits, on 32-bit systems too. */
#define _FILE_OFFSET_BITS 64

#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>

/* The C library's own, under the names it exports them by.  Declared here,
 * not taken from unistd.h, which under large-file builds names pread after
 * pread64. */
ssize_t __read(int fd, void *buffer, size_t size);
ssize_t __pread64(int fd, void *buffer, size_t size, long long offset);
long long lseek64(int fd, long long offset, int whence);

ssize_t read(int fd, void *buffer, size_t size);
ssize_t pread(int fd, void *buffer, size_t size, long offset);
ssize_t pread64(int fd, void *buffer, size_t size, long long offset);

static int known = 0; /* the file was looked for */
static dev_t device;
static ino_t inode;
static long long fail_at = -1; /* -1: none */

__attribute__((constructor)) static void find_file(void)
{
    const char *path = getenv("FAIL_READ_FILE");
    const char *at = getenv("FAIL_READ_AT");
    struct stat status;
    if (path == NULL || at == NULL || stat(path, &status) != 0) {
        return;
    }
    device = status.st_dev;
    inode = status.st_ino;
    fail_at = atoll(at);
    known = 1;
}

/* How many of size bytes at offset fd may read: size, fewer up to the bad
 * offset, or -1 where the read starts there or past it. */
static long long readable(int fd, size_t size, long long offset)
{
    struct stat status;
    if (!known || fstat(fd, &status) != 0 || status.st_dev != device || status.st_ino != inode) {
        return (long long)size;
    }
    if (offset >= fail_at) {
        return -1;
    }
    return fail_at - offset < (long long)size ? fail_at - offset : (long long)size;
}

ssize_t pread64(int fd, void *buffer, size_t size, long long offset)
{
    const long long allowed = readable(fd, size, offset);
    if (allowed < 0) {
        errno = EIO;
        return -1;
    }
    return __pread64(fd, buffer, (size_t)allowed, offset);
}

ssize_t pread(int fd, void *buffer, size_t size, long offset)
{
    return pread64(fd, buffer, size, offset);
}

ssize_t read(int fd, void *buffer, size_t size)
{
    long long allowed = (long long)size;
    if (known) {
        const long long offset = lseek64(fd, 0, SEEK_CUR);
        allowed = offset < 0 ? (long long)size : readable(fd, size, offset);
    }
    if (allowed < 0) {
        errno = EIO;
        return -1;
    }
    return __read(fd, buffer, (size_t)allowed);
}
