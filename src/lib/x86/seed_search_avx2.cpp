// The seed search eight seeds at a time, where the CPU has AVX2.
#include "cpu.h"
#include "seed_search.h"

#if PRIMEPAIRS_X86_64

#include "x86/seed_lanes_avx2.h"

#include <cstdint>

namespace primepairs_detail {
namespace {
using Lanes = Avx2Lanes;
} // namespace
} // namespace primepairs_detail

#define PRIMEPAIRS_LANES_TARGET PRIMEPAIRS_TARGET_AVX2
#include "x86/seed_search_body.h"

namespace primepairs_detail {

PRIMEPAIRS_TARGET_AVX2 bool search_run_avx2(const SearchLine &line, std::uint32_t first, std::uint32_t last,
                                            const Found &found)
{
    return search_lanes(line, first, last, found);
}

} // namespace primepairs_detail

#endif
