// The seed search forced onto one instruction set's path, all it finds
// kept: for the tests and the fuzz target that hold the paths equal.
#ifndef PRIMEPAIRS_TESTS_SEED_SEARCHING_H
#define PRIMEPAIRS_TESTS_SEED_SEARCHING_H

#include "cpu_paths.h"
#include "seed_search.h"

#include <primepairs/seeds.h>

#include <cstddef>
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

// A search of many lines on one instruction set's path: each line's
// seeds, and its status.
struct LinesSearch {
    std::vector<std::vector<std::uint32_t>> seeds;
    std::vector<primepairs_search_status> statuses;
    primepairs_search_status status = PRIMEPAIRS_SEARCH_DONE;
};

inline int collect_line_seed(void *user, std::size_t line, std::uint32_t seed)
{
    static_cast<LinesSearch *>(user)->seeds[line].push_back(seed);
    return 0;
}

inline LinesSearch search_lines_on(primepairs_detail::InstructionSet set,
                                   const std::vector<std::vector<std::int32_t>> &lines, std::uint32_t first,
                                   std::uint32_t last, primepairs_line_seed_fn *on_seed = collect_line_seed)
{
    std::vector<primepairs_search_line> given;
    given.reserve(lines.size());
    for (const std::vector<std::int32_t> &values : lines) {
        given.push_back({values.data(), values.size()});
    }
    LinesSearch s;
    s.seeds.resize(lines.size());
    s.statuses.resize(lines.size());
    std::vector<std::uint64_t> work(primepairs_search_lines_work(lines.size()) / 8 + 1);
    primepairs_detail::read_lines(given.data(), given.size(), s.statuses.data(), work.data());
    s.status = primepairs_detail::find_seeds_lines_by(
        primepairs_detail::lines_run_of(primepairs_detail::cpu_paths_for(set)), work.data(), first, last, on_seed, &s);
    return s;
}

#endif
