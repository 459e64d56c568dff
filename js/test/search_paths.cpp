// The seed search's WebAssembly path against the plain one, built for
// WebAssembly as the package's module is, and run by run_wasi.mjs: lines
// made by seeds at the ends of the 32-bit seeds and of glibc's halves,
// lines that start with the byte 0, and values of any kind, over windows
// of every length up to three vectors' and of many parts' worth, at every
// start around the seed.  Says each difference, and returns 1 if any.
#include "cpu_paths.h"
#include "seed_search.h"
#include "seed_searching.h"

#include <primepairs/random.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using primepairs_detail::InstructionSet;

int differences = 0;

void compare(const std::vector<std::int32_t> &values, std::uint32_t first, std::uint32_t last, const char *what)
{
    const Search plain = search_on(InstructionSet::plain, values, first, last);
    const Search simd = search_on(InstructionSet::simd128, values, first, last);
    if (simd.status != plain.status || simd.seeds != plain.seeds) {
        std::printf("%s, %u to %u: the plain path finds %zu seeds (status %d), the SIMD128 path %zu (status %d)\n",
                    what, first, last, plain.seeds.size(), static_cast<int>(plain.status), simd.seeds.size(),
                    static_cast<int>(simd.status));
        ++differences;
    }
}

} // namespace

int main()
{
    if (primepairs_detail::widest_instruction_set() != InstructionSet::simd128) {
        std::printf("the module was built without WebAssembly's 128-bit vectors\n");
        return 1;
    }
    primepairs_random random;
    primepairs_random_seed(&random, 34);
    const auto next = [&random]() { return static_cast<std::uint32_t>(primepairs_random_next(&random)); };
    // Every window of 1 to 13 seeds starting within 9 of the seed, so that
    // the seed falls in each lane and past the last whole vector.
    for (const std::uint32_t seed : {1U, 2U, 5000U, 2147483646U, 2147483647U, 2147483648U, 4294967290U}) {
        for (const std::string &text : {std::string("A"), std::string("ok"), std::string("\0\0Hi", 4)}) {
            const std::vector<std::int32_t> values = made_by(seed, text);
            for (std::uint32_t start = seed < 9 ? 0 : seed - 9; start <= seed; ++start) {
                for (std::uint32_t length = 1; length <= 13 && start + length - 1 >= start; ++length) {
                    compare(values, start, start + length - 1, text.c_str());
                }
            }
        }
    }
    // Random seeds and texts of 1 to 40 bytes, a quarter NULs, over larger
    // windows around them; some with a pair changed, some values of any kind.
    for (int i = 0; i < 300; ++i) {
        const std::uint32_t seed = next() * 2 + (next() & 1U);
        std::string text(1 + next() % 40, '\0');
        for (char &c : text) {
            c = next() % 4 == 0 ? '\0' : static_cast<char>(next() % 256);
        }
        std::vector<std::int32_t> values = made_by(seed, text);
        if (i % 5 == 1) {
            const std::size_t pair = next() % text.size();
            std::swap(values[2 * pair], values[2 * pair + 1]);
        } else if (i % 5 == 2) {
            for (std::int32_t &value : values) {
                value = static_cast<std::int32_t>(next() % 4 == 0 ? 0 : next() % 3000);
            }
        }
        const std::uint32_t around = 1 + next() % 200000;
        const std::uint32_t first = seed < around ? 0 : seed - around;
        const std::uint32_t last = seed > UINT32_MAX - around ? UINT32_MAX : seed + around;
        compare(values, first, last, "random");
    }
    std::printf("%d differences\n", differences);
    return differences == 0 ? 0 : 1;
}
