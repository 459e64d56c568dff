// A stdio stream whose bytes land in memory, for the fuzz targets that
// write value lines.
#ifndef PRIMEPAIRS_FUZZ_MEMORY_STREAMS_H
#define PRIMEPAIRS_FUZZ_MEMORY_STREAMS_H

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

// Collects what is written to file, for text() once writing is done.
struct Capture {
    char *data = nullptr;
    std::size_t size = 0;
    std::FILE *file = open_memstream(&data, &size);

    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;
    Capture()
    {
        if (file == nullptr) {
            std::abort();
        }
    }
    ~Capture()
    {
        if (file != nullptr) {
            (void)std::fclose(file);
        }
        std::free(data);
    }
    std::string text()
    {
        (void)std::fflush(file);
        return {data, size};
    }
};

#endif
