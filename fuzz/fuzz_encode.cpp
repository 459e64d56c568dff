// Any bytes through the encoder's stream code, fed in pieces, held to a
// model made here apart from it: each line, NUL bytes and all, becomes the
// values primepairs_encode draws for it with rand() after srand() of the
// same seed, formatted as printf("%d ") would,
// and its value line ends with LF exactly when the line ended with its
// delimiter.
//
// The first byte's top bit chooses -z framing (lines end at NUL); its low
// four bits count the bytes after it that give the pieces' sizes, in turn;
// the rest is the input.  The fifth and sixth bytes, if any, are the seed.
#include "encoding.h"
#include "reference.h"

#include <primepairs/transform.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const char delimiter = (data[0] & 0x80U) != 0 ? '\0' : '\n';
    const std::size_t split_count = std::min<std::size_t>(data[0] & 0x0FU, size - 1);
    const std::string_view splits(reinterpret_cast<const char *>(data + 1), split_count);
    const std::string_view input(reinterpret_cast<const char *>(data + 1 + split_count), size - 1 - split_count);
    const unsigned seed = size > 5 ? data[4] + 256U * data[5] : 1U;

    const std::string encoded = encode_stream(input, delimiter, splits, seed);

    std::string expected;
    std::srand(seed);
    for (std::size_t start = 0; start < input.size();) {
        std::size_t end = input.find(delimiter, start);
        const bool ended = end != std::string_view::npos;
        end = ended ? end : input.size();
        const std::string_view line = input.substr(start, end - start);
        std::vector<std::int32_t> values(2 * line.size());
        primepairs_encode(line.data(), line.size(), values.data());
        std::string value_line = reference_line(values.data(), static_cast<std::int32_t>(values.size()));
        if (!ended) {
            value_line.pop_back();
        }
        expected += value_line;
        start = end + 1;
    }
    if (encoded != expected) {
        std::abort();
    }
    return 0;
}
