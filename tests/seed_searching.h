// The seed search forced onto one instruction set's path, all it finds
// kept: for the tests and the fuzz target that hold the paths equal.
#ifndef PRIMEPAIRS_TESTS_SEED_SEARCHING_H
#define PRIMEPAIRS_TESTS_SEED_SEARCHING_H

#include "cpu_paths.h"
#include "seed_search.h"

#include <primepairs/seeds.h>

#include <cstdint>
#include <vector>

struct Search {
    std::vector<std::uint32_t> seeds;
    primepairs_search_status status = PRIMEPAIRS_SEARCH_DONE;
};

inline int collect_seed(void *user, std::uint32_t seed)
{
    static_cast<std::vector<std::uint32_t> *>(user)->push_back(seed);
    return 0;
}

inline Search search_on(primepairs_detail::InstructionSet set, const std::vector<std::int32_t> &values,
                        std::uint32_t first, std::uint32_t last)
{
    Search s;
    s.status =
        primepairs_detail::find_seeds_by(primepairs_detail::cpu_paths_for(set).search_run, values.data(), values.size(),
                                         first, last, primepairs_detail::Found{collect_seed, &s.seeds});
    return s;
}

#endif
