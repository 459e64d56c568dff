// Any bytes come back exactly.  Through the stream programs' path: the
// encoder's stream code, fed in pieces, with or without -z, then the public
// stream decoder, fed in pieces and giving texts in pieces past a tiny
// bound, must give back the input byte for byte.  Through primepairs' path:
// the input up to its first zero byte, through the transform and the value
// line's writer, must come back from the decoder as one line.
//
// The first byte's top bit chooses -z framing; its low four bits count the
// bytes after it that give the pieces' sizes, in turn, for the encoder and
// the decoder; bit 4 and the second byte give the decoder's bound, 1 to 512
// bytes; the rest is the input, whose first four bytes, if any, are the
// seed.
#include "decoding.h"
#include "encoding.h"
#include "memory_streams.h"
#include "stream_writer.h"
#include "value_line.h"

#include <primepairs/decode.h>
#include <primepairs/transform.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void primepairs_path(std::string_view input)
{
    const std::string text(input.substr(0, input.find('\0')));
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
        decoded.out != text + "\n") {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const char delimiter = (data[0] & 0x80U) != 0 ? '\0' : '\n';
    const std::size_t hold = 1 + std::size_t{data[1]} + ((data[0] & 0x10U) != 0 ? 256 : 0);
    const std::size_t split_count = std::min<std::size_t>(data[0] & 0x0FU, size - 2);
    const std::string_view splits(reinterpret_cast<const char *>(data + 2), split_count);
    const std::string_view input(reinterpret_cast<const char *>(data + 2 + split_count), size - 2 - split_count);
    std::uint32_t seed = 0;
    std::memcpy(&seed, input.data(), std::min(input.size(), sizeof seed));

    std::srand(seed);
    const std::string encoded = encode_stream(input, delimiter, splits, seed);
    const Decoded decoded = decode_bytes(encoded, splits, {true, hold, delimiter});
    if (decoded.status != PRIMEPAIRS_FEED_OK || decoded.refused != 0 || decoded.longest_piece > hold ||
        decoded.out != input) {
        std::abort();
    }
    primepairs_path(input);
    return 0;
}
