// Streams over memory, so that the fuzz targets run the programs' own
// stream code without touching files.
#ifndef PRIMEPAIRS_FUZZ_MEMORY_STREAM_H
#define PRIMEPAIRS_FUZZ_MEMORY_STREAM_H

#include "cli.h"
#include "reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// Reads the bytes [data, data + size).
inline std::FILE *open_input(const std::uint8_t *data, std::size_t size)
{
    // Opened for reading only: the bytes are never written.
    static char empty[1];
    void *bytes = size == 0 ? static_cast<void *>(empty) : const_cast<std::uint8_t *>(data);
    std::FILE *file = fmemopen(bytes, size, "rb");
    if (file == nullptr) {
        std::abort();
    }
    return file;
}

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

struct Decoded {
    std::string out;
    std::string err;
    DecodeResult result;
};

// Runs the decoder's reader over bytes, named "in", as primepairs-decode would.
inline Decoded decode_bytes(std::string_view bytes)
{
    std::FILE *in = open_input(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    Capture out;
    Capture err;
    set_program_name("primepairs-decode");
    Decoded decoded;
    decoded.result = decode_stream(in, "in", out.file, err.file);
    (void)std::fclose(in);
    decoded.out = out.text();
    decoded.err = err.text();
    return decoded;
}

#endif
