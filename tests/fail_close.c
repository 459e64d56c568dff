/*
 * Preloaded into a program to make closing any file it opened fail with
 * EIO, as closing a file on a failing network or disk can.  The descriptor
 * is closed all the same; the standard streams are left alone.
 */
#include <errno.h>
#include <unistd.h>

int __close(int fd);

int close(int fd)
{
    const int status = __close(fd);
    if (status == 0 && fd > 2) {
        errno = EIO;
        return -1;
    }
    return status;
}
