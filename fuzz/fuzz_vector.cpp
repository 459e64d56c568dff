// The vector paths of the stream decoder against its scalar path: the same
// input, split anywhere, must give the same calls on every path this CPU
// has, whole lines and pieces alike.
//
// The first byte's low four bits count the bytes after the second that give
// the pieces' sizes, in turn; its bit 6 puts a run of good pairs before the
// input, so that the vector paths reach the fuzzer's bytes with something
// to do; its bit 5 and the second byte give the bound for the pieces, 1 to
// 512 bytes, so that the text's room runs out anywhere in a block; the rest
// is the input.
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
    using primepairs_detail::InstructionSet;
    if (size < 2) {
        return 0;
    }
    const std::size_t hold = 1 + std::size_t{data[1]} + ((data[0] & 0x20U) != 0 ? 256 : 0);
    const std::size_t split_count = std::min<std::size_t>(data[0] & 0x0FU, size - 2);
    const std::string_view splits(reinterpret_cast<const char *>(data + 2), split_count);
    std::string input = (data[0] & 0x40U) != 0 ? "144 216 -46 -69 0 0 1656 792 735 210 2204 1972 " : "";
    input.append(reinterpret_cast<const char *>(data + 2 + split_count), size - 2 - split_count);

    const Decoded scalar = decode_bytes(input, splits, {true, hold, '\n', false, InstructionSet::plain});
    const Decoded scalar_whole =
        decode_bytes(input, splits, {false, PRIMEPAIRS_HOLD_ALL, '\n', false, InstructionSet::plain});
    for (const InstructionSet path : vector_paths()) {
        const Decoded vector = decode_bytes(input, splits, {true, hold, '\n', false, path});
        const Decoded vector_whole = decode_bytes(input, splits, {false, PRIMEPAIRS_HOLD_ALL, '\n', false, path});
        if (!(vector == scalar) || vector.pieces != scalar.pieces || !(vector_whole == scalar_whole)) {
            std::abort();
        }
    }
    return 0;
}
