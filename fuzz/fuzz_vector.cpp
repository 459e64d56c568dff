// The vector paths of the stream decoder against its scalar path: the same
// input, split anywhere, must give the same calls on every path this CPU
// has, whole lines and pieces alike.
//
// The first byte's low four bits count the bytes after it that give the
// pieces' sizes, in turn; its high bits choose a bound for the pieces; the
// rest is the input, which a run of good pairs is put before so that the
// vector paths reach the fuzzer's bytes with something to do.
#include "decoding.h"

#include <primepairs/decode.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using primepairs_detail::DecodePath;
    if (size == 0) {
        return 0;
    }
    const std::size_t split_count = std::min<std::size_t>(data[0] & 0x0FU, size - 1);
    const std::string_view splits(reinterpret_cast<const char *>(data + 1), split_count);
    static const std::size_t holds[] = {PRIMEPAIRS_HOLD_ALL, 1, 17, 4096};
    const std::size_t hold = holds[(data[0] >> 4U) & 3U];
    std::string input = (data[0] & 0x40U) != 0 ? "144 216 -46 -69 0 0 1656 792 735 210 2204 1972 " : "";
    input.append(reinterpret_cast<const char *>(data + 1 + split_count), size - 1 - split_count);

    const Decoded scalar = decode_bytes(input, splits, {true, hold, '\n', false, DecodePath::scalar});
    const Decoded scalar_whole =
        decode_bytes(input, splits, {false, PRIMEPAIRS_HOLD_ALL, '\n', false, DecodePath::scalar});
    for (const DecodePath path : vector_paths()) {
        const Decoded vector = decode_bytes(input, splits, {true, hold, '\n', false, path});
        const Decoded vector_whole = decode_bytes(input, splits, {false, PRIMEPAIRS_HOLD_ALL, '\n', false, path});
        if (!(vector == scalar) || vector.pieces != scalar.pieces || !(vector_whole == scalar_whole)) {
            std::abort();
        }
    }
    return 0;
}
