// The search of many lines against the search of each alone.  From the
// input: a seed, a window around it, and texts split at each byte 0xFF,
// each made into a line by a seed near it, which may then have its first
// pair's primes swapped, or be taken as values as they are.  On every
// path, each line must get the seeds and the status the plain path's search
// of it alone gives.
#include "cpu_paths.h"
#include "seed_search.h"
#include "seed_searching.h"

#include <primepairs/random.h>
#include <primepairs/seeds.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using primepairs_detail::InstructionSet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 6 || size > 512) {
        return 0;
    }
    const std::uint32_t seed = read_word(data);
    const std::uint32_t around = data[4] + 1U;
    const std::uint32_t first = seed < around ? 0 : seed - around;
    const std::uint32_t last = seed > UINT32_MAX - around ? UINT32_MAX : seed + around;
    std::vector<std::vector<std::int32_t>> lines;
    const std::uint8_t *p = data + 5;
    const std::uint8_t *const end = data + size;
    while (p < end) {
        const auto *stop = static_cast<const std::uint8_t *>(std::memchr(p, 0xFF, static_cast<std::size_t>(end - p)));
        stop = stop == nullptr ? end : stop;
        if (p == stop) {
            ++p;
            continue;
        }
        // The line's first byte tells how it is made, the rest are its text.
        const unsigned mode = *p % 4;
        const std::uint32_t made_by = first + (*p >> 2U) % (last - first + 1);
        const std::size_t length = static_cast<std::size_t>(stop - p) - 1;
        std::vector<std::int32_t> values(2 * length);
        if (mode == 3) {
            values.resize(length / 4);
            for (std::size_t i = 0; i < values.size(); ++i) {
                values[i] = static_cast<std::int32_t>(read_word(p + 1 + 4 * i));
            }
        } else {
            primepairs_random random;
            primepairs_random_seed(&random, made_by);
            primepairs_encode_random(&random, p + 1, length, values.data());
            if (mode == 2 && !values.empty()) {
                std::swap(values[0], values[1]);
            }
        }
        lines.push_back(values);
        p = stop + 1;
    }
    for (const InstructionSet set :
         {InstructionSet::plain, InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512}) {
        const LinesSearch found = search_lines_on(set, lines, first, last);
        if (found.status != PRIMEPAIRS_SEARCH_DONE) {
            std::abort();
        }
        for (std::size_t l = 0; l < lines.size(); ++l) {
            const Search alone = search_on(InstructionSet::plain, lines[l], first, last);
            if (alone.status != found.statuses[l] || alone.seeds != found.seeds[l]) {
                std::abort();
            }
        }
    }
    return 0;
}
