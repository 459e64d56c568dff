// Any text without a zero byte, through the transform, the value-line
// writer and the reader, comes back byte for byte.  The first four bytes
// seed the generator.
#include "stream_writer.h"
#include "decoding.h"
#include "value_line.h"

#include <primepairs/transform.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::uint32_t seed = 0;
    const std::size_t seed_size = size < sizeof seed ? size : sizeof seed;
    std::memcpy(&seed, data, seed_size);
    std::string text(reinterpret_cast<const char *>(data + seed_size), size - seed_size);
    text = text.substr(0, text.find('\0'));

    std::srand(seed);
    std::int32_t count = 0;
    std::int32_t *values = Tr4NsF0rm(text.c_str(), &count);
    Capture line;
    const int error = write_value_line(write_to_stream, line.file, values, count);
    std::free(values);
    if (error != 0) {
        std::abort();
    }

    const Decoded decoded = decode_bytes(line.text());
    if (decoded.status != PRIMEPAIRS_FEED_OK || decoded.refused != 0 || decoded.lines != 1 ||
        decoded.out != text + "\n" || !decoded.err.empty()) {
        std::abort();
    }
    return 0;
}
