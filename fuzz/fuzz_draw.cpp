// The generator's vector index path against its plain one: any words, as
// many as whole rounds of 32 hold, must draw the same table indices and the
// same flags of equal neighbours (but the last, which is unspecified).
#include "cpu.h"
#include "draw_index.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!cpu_has_avx2()) {
        return 0;
    }
    // The input's words, then zeros to a whole round.
    std::vector<std::uint32_t> words((size / sizeof(std::uint32_t) + 31) / 32 * 32 + 32);
    std::memcpy(words.data(), data, size / sizeof(std::uint32_t) * sizeof(std::uint32_t));
    const std::size_t count = words.size();
    std::vector<std::uint8_t> plain(2 * count);
    std::vector<std::uint8_t> vector(2 * count);
    primepairs_detail::draw_indices_plain(words.data(), plain.data(), count);
    primepairs_detail::draw_indices_avx2(words.data(), vector.data(), count);
    if (std::memcmp(plain.data(), vector.data(), 2 * count - 1) != 0) {
        std::abort();
    }
    return 0;
}
