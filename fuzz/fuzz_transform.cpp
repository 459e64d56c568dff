// The transform against a model of its draws: the first four bytes are the
// seed, the rest up to the first zero byte the text.
#include "model.h"

#include <primepairs/transform.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::uint32_t seed = 0;
    const std::size_t seed_size = size < sizeof seed ? size : sizeof seed;
    std::memcpy(&seed, data, seed_size);
    const std::string bytes(reinterpret_cast<const char *>(data + seed_size), size - seed_size);
    const std::string text = bytes.substr(0, bytes.find('\0'));

    const Model expected = model(text, seed);
    std::srand(seed);
    std::int32_t count = -1;
    std::int32_t *values = Tr4NsF0rm(text.c_str(), &count);
    if (count != static_cast<std::int32_t>(2 * text.size()) || values == nullptr) {
        std::abort();
    }
    const bool same = text.empty() || std::vector<std::int32_t>(values, values + count) == expected.values;
    std::free(values);
    if (!same) {
        std::abort();
    }
    return 0;
}
