// The seed search sixteen seeds at a time, where the CPU has AVX-512.
#include "cpu.h"
#include "seed_search.h"

#if PRIMEPAIRS_X86_64

#include "x86/seed_lanes_avx512.h"

#include <cstdint>

// (GCC 12 warns that the shifts and the gather use the undefined start
// value their intrinsics begin from; with every lane written, none of it
// is used.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace primepairs_detail {
namespace {
using Lanes = Avx512Lanes;
} // namespace
} // namespace primepairs_detail

#define PRIMEPAIRS_LANES_TARGET PRIMEPAIRS_TARGET_AVX512
#include "x86/seed_search_body.h"

namespace primepairs_detail {

PRIMEPAIRS_TARGET_AVX512 bool search_run_avx512(const SearchLine &line, std::uint32_t first, std::uint32_t last,
                                                const Found &found)
{
    if (zeros_walk_fits(line)) {
        return search_zeros_run_avx512(line, first, last, found);
    }
    return search_lanes(line, first, last, found);
}

} // namespace primepairs_detail

#endif
