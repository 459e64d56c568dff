// Eight bytes read at once as a number, the same on every machine: the
// fast paths that look at a word's bytes in a register read them so.
#ifndef PRIMEPAIRS_LOAD_H
#define PRIMEPAIRS_LOAD_H

#include <bit>
#include <cstdint>
#include <cstring>

namespace primepairs_detail {

// The eight bytes at p as a number whose lowest byte is p's first.
inline std::uint64_t load_eight(const void *p)
{
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, p, sizeof bytes);
    if constexpr (std::endian::native == std::endian::big) {
        bytes = __builtin_bswap64(bytes);
    }
    return bytes;
}

} // namespace primepairs_detail

#endif
