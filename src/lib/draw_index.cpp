// The index draw the plain way: the reference, and the path of CPUs
// other than x86-64.
#include "draw_index.h"

#include <cstddef>
#include <cstdint>

namespace primepairs_detail {

void draw_indices_plain(const std::uint32_t *words, std::uint8_t *indices, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        indices[i] = static_cast<std::uint8_t>((words[i] >> 1U) % 10U);
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
        indices[count + i] = static_cast<std::uint8_t>(indices[i] != indices[i + 1]);
    }
}

} // namespace primepairs_detail
