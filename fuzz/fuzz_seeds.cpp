// The seed search's paths against the plain one.  From the input: a seed,
// a window around it, and a text that the seed makes into a line, which may
// then have a value changed, or values taken from the input as they are.
// Every path must find the plain path's seeds, with its status; and a line
// made by the seed, unchanged, must be found at the seed.
#include "cpu_paths.h"
#include "seed_search.h"
#include "seed_searching.h"

#include <primepairs/random.h>
#include <primepairs/seeds.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using primepairs_detail::InstructionSet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 8) {
        return 0;
    }
    const std::uint32_t seed = read_word(data);
    const std::uint32_t around = data[4] + 1U;
    const unsigned mode = data[5] % 3;
    const std::size_t change = data[6];
    const auto *text = data + 8;
    const std::size_t length = std::min<std::size_t>(size - 8, 48);
    std::vector<std::int32_t> values(2 * length);
    if (mode == 2) {
        // Any values at all, four bytes each.
        values.resize(length / 4);
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = static_cast<std::int32_t>(read_word(text + 4 * i));
        }
    } else {
        primepairs_random random;
        primepairs_random_seed(&random, seed);
        primepairs_encode_random(&random, text, length, values.data());
        if (mode == 1 && !values.empty()) {
            // Another pair of primes, or the same ones swapped.
            const std::size_t pair = change % length;
            std::swap(values[2 * pair], values[2 * pair + 1]);
        }
    }
    const std::uint32_t first = seed < around ? 0 : seed - around;
    const std::uint32_t last = seed > UINT32_MAX - around ? UINT32_MAX : seed + around;
    const Search plain = search_on(InstructionSet::plain, values, first, last);
    for (const InstructionSet set : {InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512}) {
        const Search other = search_on(set, values, first, last);
        if (other.status != plain.status || other.seeds != plain.seeds) {
            std::abort();
        }
    }
    const bool shows_primes = std::any_of(values.begin(), values.end(), [](std::int32_t v) { return v != 0; });
    if (mode == 0 && shows_primes && !std::binary_search(plain.seeds.begin(), plain.seeds.end(), seed)) {
        std::abort();
    }
    return 0;
}
