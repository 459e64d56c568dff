// The seed search forced onto one instruction set's path, all it finds
// kept: for the tests and the fuzz target that hold the paths equal.
#ifndef PRIMEPAIRS_TESTS_SEED_SEARCHING_H
#define PRIMEPAIRS_TESTS_SEED_SEARCHING_H

#include "cpu_paths.h"
#include "seed_search.h"

#include <primepairs/seeds.h>

#include <primepairs/random.h>
#include <primepairs/transform.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

inline constexpr primepairs_detail::InstructionSet all_sets[] = {
    primepairs_detail::InstructionSet::plain, primepairs_detail::InstructionSet::sse2,
    primepairs_detail::InstructionSet::avx2, primepairs_detail::InstructionSet::avx512};

// The values srand(seed) and the transform give for text: glibc's rand()
// itself where there is one, the library's copy of it elsewhere.
inline std::vector<std::int32_t> made_by(std::uint32_t seed, const std::string &text)
{
    std::vector<std::int32_t> values(2 * text.size());
#ifdef __GLIBC__
    std::srand(seed);
    primepairs_encode(text.data(), text.size(), values.data());
#else
    primepairs_random random;
    primepairs_random_seed(&random, seed);
    primepairs_encode_random(&random, text.data(), text.size(), values.data());
#endif
    return values;
}

// A fuzz input's four bytes as a word, in the machine's order.
inline std::uint32_t read_word(const std::uint8_t *data)
{
    std::uint32_t word = 0;
    std::memcpy(&word, data, sizeof word);
    return word;
}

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
