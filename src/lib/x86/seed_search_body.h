// The seed search's vector body, written once over its width: a file of one
// width includes it after naming its lanes (Lanes: seed_lanes_avx2.h,
// seed_lanes_avx512.h) and their target attribute (PRIMEPAIRS_LANES_TARGET,
// one of cpu.h's), and gets each lane's draws (indices_of, weighed) and the
// one-line search's run (search_lanes) compiled for that width.  Included
// once in each such file, so it has no guard.
#include "cpu.h"
#include "seed_search.h"

#include <cstddef>
#include <cstdint>

#ifndef PRIMEPAIRS_LANES_TARGET
#error "a file of one width names PRIMEPAIRS_LANES_TARGET and Lanes before it includes this"
#endif

namespace primepairs_detail {

// Each width's own copy, internal to the file that includes it.
namespace { // NOLINT(cert-dcl59-cpp,google-build-namespaces)

using Vec = Lanes::Vec;
constexpr std::uint32_t lanes = Lanes::count;

// Each lane's draw, its sum shifted right by one, modulo 10: the bytes of a
// word weighted 1, 6, 6 and 6 keep its value modulo 10 (256 leaves 6, and
// so does each power of it), and their sum, below 4846, is divided by 10
// by multiplying by 0xCCCD and shifting right by 19.
PRIMEPAIRS_LANES_TARGET inline Vec indices_of(Vec sums)
{
    const Vec v = Lanes::shr32<1>(sums);
    const Vec byte_sums = Lanes::madd16(Lanes::maddubs(v, Lanes::splat(0x06060601)), Lanes::splat16(1));
    const Vec quotients = Lanes::shr16<3>(Lanes::mulhi_u16(byte_sums, Lanes::splat16(static_cast<short>(0xCCCD))));
    return Lanes::sub16(byte_sums, Lanes::mullo16(quotients, Lanes::splat16(10)));
}

// a + weight * b, for indices of 0 to 99 in each lane: the two as 16-bit
// halves of a lane, times weights' halves.
PRIMEPAIRS_LANES_TARGET inline Vec weighed(Vec a, Vec b, std::uint32_t weights)
{
    return Lanes::madd16(Lanes::or_(a, Lanes::shl32<16>(b)), Lanes::splat(weights));
}

// The lanes whose four first draws pass the line's filter, and those draws,
// i0 + 10 i1 + 100 i2 + 1000 i3, as the filter reads them.
PRIMEPAIRS_LANES_TARGET inline std::uint32_t passing(const SearchLine &line, const Vec *sums, Vec &draws)
{
    draws = Lanes::add32(weighed(indices_of(sums[0]), indices_of(sums[1]), 0x000A0001),
                         weighed(indices_of(sums[2]), indices_of(sums[3]), 0x03E80064));
    return Lanes::bit_set(draws, line.filter.data());
}

// The one-line search of first to last, lanes seeds at a time.
PRIMEPAIRS_LANES_TARGET inline bool search_lanes(const SearchLine &line, std::uint32_t first, std::uint32_t last,
                                                 const Found &found)
{
    const LaneSteps steps = lane_steps(lanes);
    alignas(Vec) std::uint32_t words[start_words * lanes];
    alignas(Vec) std::uint32_t start_sums[filter_draws * lanes];
    start_lanes(first, lanes, words, start_sums);
    // The first word is the seed, which the lanes' place tells: no vector.
    Vec r[start_words];
    for (std::size_t j = 1; j < start_words; ++j) {
        r[j] = Lanes::load(words + j * lanes);
    }
    Vec sums[filter_draws];
    for (std::size_t t = 0; t < filter_draws; ++t) {
        sums[t] = Lanes::load(start_sums + t * lanes);
    }
    const typename Lanes::Steps stepping(steps);
    for (std::uint32_t base = first;;) {
        Vec draws;
        std::uint32_t passed = passing(line, sums, draws);
        const std::uint64_t left = std::uint64_t{last} - base + 1;
        if (left < lanes) {
            passed &= (1U << left) - 1;
        }
        if (passed != 0) {
            for (std::size_t j = 1; j < start_words; ++j) {
                Lanes::store(words + j * lanes, r[j]);
            }
            alignas(Vec) std::uint32_t lane_draws[lanes];
            Lanes::store(lane_draws, draws);
            if (!check_lanes(line, base, passed, lanes, words, lane_draws, found)) {
                return false;
            }
        }
        if (left <= lanes) {
            return true;
        }
        base += lanes;
        stepping.advance(r, sums);
    }
}

} // namespace

} // namespace primepairs_detail
