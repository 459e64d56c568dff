// The seed search: every seed in a range that makes a line is found, and
// nothing else, on every instruction set's path, held to drawing each
// seed's line the slow way.
#include "cpu_paths.h"
#include "seed_search.h"
#include "seed_searching.h"

#include <primepairs/random.h>
#include <primepairs/seeds.h>
#include <primepairs/transform.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using primepairs_detail::cpu_paths_for;
using primepairs_detail::InstructionSet;

// The seeds from first to last that make the line, one at a time.
std::vector<std::uint32_t> brute_force(const std::vector<std::int32_t> &values, const std::string &text,
                                       std::uint32_t first, std::uint32_t last)
{
    std::vector<std::uint32_t> seeds;
    for (std::uint64_t seed = first; seed <= last; ++seed) {
        if (made_by(static_cast<std::uint32_t>(seed), text) == values) {
            seeds.push_back(static_cast<std::uint32_t>(seed));
        }
    }
    return seeds;
}

std::string random_text(std::mt19937 &random, std::size_t length)
{
    std::string text(length, '\0');
    for (char &c : text) {
        // One byte in eight a NUL, the rest any byte but NUL.
        const auto byte = static_cast<unsigned>(random() % 256);
        c = static_cast<char>(random() % 8 == 0 ? 0U : (byte == 0 ? 1U : byte));
    }
    return text;
}

// Seeds at the edges of glibc's seeding, then random ones over all 32 bits.
std::vector<std::uint32_t> test_seeds(std::mt19937 &random, std::size_t random_ones)
{
    std::vector<std::uint32_t> seeds = {0U,          1U,          2U,          3U,          2147483645U, 2147483646U,
                                        2147483647U, 2147483648U, 2147483649U, 4294967294U, 4294967295U};
    while (seeds.size() < random_ones) {
        seeds.push_back(static_cast<std::uint32_t>(random()));
    }
    return seeds;
}

TEST(Seeds, FindExactlyTheSeedsThatMakeALineOnEveryPath)
{
    std::mt19937 random(34);
    constexpr std::uint32_t around = 40;
    std::size_t several = 0;
    for (const std::uint32_t seed : test_seeds(random, 1000)) {
        const std::string text = random_text(random, 1 + random() % 40);
        const std::vector<std::int32_t> values = made_by(seed, text);
        const std::uint32_t first = seed < around ? 0 : seed - around;
        const std::uint32_t last = seed > UINT32_MAX - around ? UINT32_MAX : seed + around;
        const std::vector<std::uint32_t> expected = brute_force(values, text, first, last);
        ASSERT_TRUE(std::binary_search(expected.begin(), expected.end(), seed));
        several += expected.size() > 1 ? 1U : 0U;
        for (const InstructionSet set : all_sets) {
            const Search found = search_on(set, values, first, last);
            const bool all_zero = std::all_of(text.begin(), text.end(), [](char c) { return c == 0; });
            if (all_zero) {
                EXPECT_EQ(found.status, PRIMEPAIRS_SEARCH_ANY_SEED);
                EXPECT_TRUE(found.seeds.empty());
                continue;
            }
            ASSERT_EQ(found.status, PRIMEPAIRS_SEARCH_DONE);
            ASSERT_EQ(found.seeds, expected) << "seed " << seed << ", set " << static_cast<int>(set);
        }
        // Each seed found makes the line again, byte for byte.
        for (const std::uint32_t s : expected) {
            std::vector<std::int32_t> again = made_by(s, text);
            std::string line(PRIMEPAIRS_FORMAT_MAX * again.size(), '\0');
            line.resize(primepairs_format(again.data(), again.size(), line.data()));
            std::string original(PRIMEPAIRS_FORMAT_MAX * values.size(), '\0');
            original.resize(primepairs_format(values.data(), values.size(), original.data()));
            ASSERT_EQ(line, original);
        }
    }
    // Short lines are made by several seeds in a window: some were met.
    EXPECT_GT(several, 10U);
}

// Runs of every length from 1 to 70 at every start within 40 of a seed,
// across the ends of the vector paths' lanes: each path finds what the
// plain one finds.
TEST(Seeds, EveryRunLengthAndStartAgreesWithThePlainPath)
{
    const std::string text = "A";
    for (const std::uint32_t seed : {5000U, 2147483650U}) {
        const std::vector<std::int32_t> values = made_by(seed, text);
        for (std::uint32_t start = seed - 40; start <= seed; start += 3) {
            for (std::uint32_t length = 1; length <= 70; ++length) {
                const std::uint32_t last = start + length - 1;
                const Search plain = search_on(InstructionSet::plain, values, start, last);
                EXPECT_EQ(plain.seeds, brute_force(values, text, start, last));
                for (const InstructionSet set : all_sets) {
                    ASSERT_EQ(search_on(set, values, start, last).seeds, plain.seeds)
                        << start << ".." << last << ", set " << static_cast<int>(set);
                }
            }
        }
    }
}

// A range split anywhere finds what it finds whole, as threads split it.
TEST(Seeds, ARangeSplitFindsWhatItFindsWhole)
{
    const std::string text = "ok";
    const std::vector<std::int32_t> values = made_by(123456, text);
    const std::uint32_t first = 100000;
    const std::uint32_t last = 160000;
    for (const InstructionSet set : all_sets) {
        const Search whole = search_on(set, values, first, last);
        ASSERT_GT(whole.seeds.size(), 2U);
        for (const std::uint32_t split : {100000U, 100001U, 123456U, 123457U, 159999U}) {
            Search parts = search_on(set, values, first, split);
            const Search rest = search_on(set, values, split + 1, last);
            parts.seeds.insert(parts.seeds.end(), rest.seeds.begin(), rest.seeds.end());
            EXPECT_EQ(parts.seeds, whole.seeds) << "split after " << split;
        }
    }
}

// Lines past the draws with weights of their own, and past the pairs read
// ahead: found whole, and not found with one pair changed near the end.
TEST(Seeds, LongLinesAreCheckedToTheirLastPair)
{
    std::mt19937 random(7);
    for (const std::size_t length : {31U, 32U, 33U, 63U, 64U, 65U, 200U}) {
        const std::string text(length, 'x');
        const std::uint32_t seed = 987654321;
        std::vector<std::int32_t> values = made_by(seed, text);
        for (const InstructionSet set : all_sets) {
            EXPECT_EQ(search_on(set, values, seed - 20, seed + 20).seeds, std::vector<std::uint32_t>{seed});
        }
        // The last pair's primes swapped: the draws differ only there.
        std::swap(values[values.size() - 2], values[values.size() - 1]);
        for (const InstructionSet set : all_sets) {
            EXPECT_TRUE(search_on(set, values, seed - 20, seed + 20).seeds.empty()) << length;
        }
    }
}

TEST(Seeds, LinesStartingWithZerosAreFound)
{
    for (const std::string &text : {std::string("\0A", 2), std::string("\0\0\0B", 4), std::string("\0\0\0\0\0C", 6)}) {
        const std::uint32_t seed = 1734200000;
        const std::vector<std::int32_t> values = made_by(seed, text);
        const std::vector<std::uint32_t> expected = brute_force(values, text, seed - 300, seed + 300);
        for (const InstructionSet set : all_sets) {
            EXPECT_EQ(search_on(set, values, seed - 300, seed + 300).seeds, expected);
        }
    }
}

// Lines after 1 to 24 bytes 0, past the attempts the vector paths walk,
// with a byte 0 or none after their first byte that shows primes: every
// path finds what drawing each seed finds, at the seeds' edges too.
TEST(Seeds, LinesAfterManyZerosAreFoundOnEveryPath)
{
    std::mt19937 random(11);
    const std::vector<std::uint32_t> seeds = test_seeds(random, 40);
    for (std::size_t zeros = 1; zeros <= 24; ++zeros) {
        for (const std::string &after :
             {std::string("A"), std::string("Bc"), std::string("D\0e", 3), std::string("xyz1")}) {
            const std::uint32_t seed = seeds[(zeros * 4 + after.size()) % seeds.size()];
            const std::string text = std::string(zeros, '\0') + after;
            const std::vector<std::int32_t> values = made_by(seed, text);
            const std::uint32_t first = seed < 150 ? 0 : seed - 150;
            const std::uint32_t last = seed > UINT32_MAX - 150 ? UINT32_MAX : seed + 150;
            const std::vector<std::uint32_t> expected = brute_force(values, text, first, last);
            ASSERT_TRUE(std::binary_search(expected.begin(), expected.end(), seed));
            for (const InstructionSet set : all_sets) {
                ASSERT_EQ(search_on(set, values, first, last).seeds, expected)
                    << zeros << " zeros, seed " << seed << ", set " << static_cast<int>(set);
            }
        }
    }
}

TEST(Seeds, SeedZeroMakesWhatSeedOneMakes)
{
    const std::vector<std::int32_t> values = made_by(1, "z");
    const Search found = search_on(InstructionSet::plain, values, 0, 1);
    EXPECT_EQ(found.seeds, (std::vector<std::uint32_t>{0, 1}));
}

struct StatusCase {
    const char *name;
    std::vector<std::int32_t> values;
    std::uint32_t first;
    std::uint32_t last;
    primepairs_search_status status;
};

TEST(Seeds, LinesAndRangesThatFindNothing)
{
    const std::vector<std::int32_t> good = made_by(77, "hello");
    const std::vector<StatusCase> cases = {
        {"no pairs", {}, 0, 100, PRIMEPAIRS_SEARCH_ANY_SEED},
        {"bytes 0 alone", {0, 0, 0, 0}, 0, 100, PRIMEPAIRS_SEARCH_ANY_SEED},
        {"an odd count", {good.begin(), good.end() - 1}, 0, 100, PRIMEPAIRS_SEARCH_BAD_LINE},
        {"a pair no byte makes", {144, 72}, 0, 100, PRIMEPAIRS_SEARCH_BAD_LINE},
        {"a bad pair after zeros", {0, 0, 2, 0}, 0, 100, PRIMEPAIRS_SEARCH_BAD_LINE},
        {"a range that ends before it starts", good, 100, 50, PRIMEPAIRS_SEARCH_DONE},
        {"a range without the seed", good, 78, 1000, PRIMEPAIRS_SEARCH_DONE},
    };
    for (const StatusCase &c : cases) {
        for (const InstructionSet set : all_sets) {
            const Search found = search_on(set, c.values, c.first, c.last);
            EXPECT_EQ(found.status, c.status) << c.name;
            EXPECT_TRUE(found.seeds.empty()) << c.name;
        }
    }
}

int stop_at_second(void *user, std::uint32_t seed)
{
    auto &seeds = *static_cast<std::vector<std::uint32_t> *>(user);
    seeds.push_back(seed);
    return seeds.size() == 2 ? 1 : 0;
}

TEST(Seeds, ACallbackStopsTheSearch)
{
    // A byte's line, made by about one seed in 90.
    const std::vector<std::int32_t> values = made_by(4000000000U, "Q");
    std::vector<std::uint32_t> all;
    ASSERT_EQ(primepairs_find_seeds(values.data(), values.size(), 0, 20000, collect_seed, &all),
              PRIMEPAIRS_SEARCH_DONE);
    ASSERT_GT(all.size(), 3U);
    for (const InstructionSet set : all_sets) {
        std::vector<std::uint32_t> seeds;
        EXPECT_EQ(primepairs_detail::find_seeds_by(cpu_paths_for(set).search_run, values.data(), values.size(), 0,
                                                   20000, primepairs_detail::Found{stop_at_second, &seeds}),
                  PRIMEPAIRS_SEARCH_STOPPED);
        EXPECT_EQ(seeds, (std::vector<std::uint32_t>{all[0], all[1]}));
    }
}

// The weights give what the generator draws, from the start words glibc's
// srand makes, at the edges of its arithmetic.
TEST(Seeds, WeightedDrawsAreTheGeneratorsDraws)
{
    std::mt19937 random(2);
    for (const std::uint32_t seed : test_seeds(random, 300)) {
        std::uint32_t words[primepairs_detail::start_words];
        primepairs_detail::start_words_of(seed, words);
        primepairs_random state;
        primepairs_random_seed(&state, seed);
        for (std::size_t k = 0; k < primepairs_detail::weighted_draws; ++k) {
            ASSERT_EQ(primepairs_detail::weighted_index(words, k),
                      static_cast<unsigned>(primepairs_random_next(&state)) % 10U)
                << "seed " << seed << ", draw " << k;
        }
    }
}

} // namespace
