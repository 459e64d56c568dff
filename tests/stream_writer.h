// A WriteFn for the tests, fuzz targets and benchmarks that write value
// lines to a stdio stream of their own instead of standard output.
#ifndef PRIMEPAIRS_TESTS_STREAM_WRITER_H
#define PRIMEPAIRS_TESTS_STREAM_WRITER_H

#include <cerrno>
#include <cstddef>
#include <cstdio>

// file is a std::FILE *; 0, or the errno of the failed write.
inline int write_to_stream(void *file, const char *bytes, std::size_t size)
{
    errno = 0;
    if (std::fwrite(bytes, 1, size, static_cast<std::FILE *>(file)) == size) {
        return 0;
    }
    return errno != 0 ? errno : EIO;
}

#endif
