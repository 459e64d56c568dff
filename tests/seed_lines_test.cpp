// The search of many lines at once: for each line, the seeds a model finds
// by making every line from every seed of the window the full way, on
// every instruction set's path; and each line's status as a search of it
// alone would give it.
#include "cpu_paths.h"
#include "seed_search.h"
#include "seed_searching.h"

#include <primepairs/decode.h>
#include <primepairs/random.h>
#include <primepairs/seeds.h>
#include <primepairs/transform.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using primepairs_detail::InstructionSet;

// The model: each seed from first to last makes each good line's text and
// is kept for the lines it makes value for value.
std::vector<std::vector<std::uint32_t>> model(const std::vector<std::vector<std::int32_t>> &lines, std::uint32_t first,
                                              std::uint32_t last)
{
    std::vector<std::string> texts;
    std::vector<bool> good;
    for (const std::vector<std::int32_t> &values : lines) {
        std::string text;
        bool ok = values.size() % 2 == 0;
        bool shows = false;
        for (std::size_t i = 0; ok && i < values.size(); i += 2) {
            primepairs_pair pair{};
            ok = (values[i] == 0 && values[i + 1] == 0) ||
                 primepairs_decode_pair(values[i], values[i + 1], &pair) == PRIMEPAIRS_PAIR_OK;
            shows = shows || values[i] != 0;
            text += static_cast<char>(pair.byte);
        }
        texts.push_back(text);
        good.push_back(ok && shows);
    }
    std::vector<std::vector<std::uint32_t>> seeds(lines.size());
    for (std::uint64_t seed = first; seed <= last; ++seed) {
        for (std::size_t l = 0; l < lines.size(); ++l) {
            if (good[l] && made_by(static_cast<std::uint32_t>(seed), texts[l]) == lines[l]) {
                seeds[l].push_back(static_cast<std::uint32_t>(seed));
            }
        }
    }
    return seeds;
}

std::string random_text(std::mt19937 &random, std::size_t length)
{
    std::string text(length, '\0');
    for (char &c : text) {
        const auto byte = static_cast<unsigned>(random() % 255 + 1);
        c = static_cast<char>(random() % 8 == 0 ? 0U : byte);
    }
    return text;
}

// Lines of every kind made by seeds in and around a window: long and short
// ones, ones that start with one to four bytes 0, bytes 0 alone, the same
// line twice, a line no seed makes, and refused ones.
std::vector<std::vector<std::int32_t>> mixed_lines(std::mt19937 &random, std::uint32_t first, std::uint32_t last)
{
    std::vector<std::vector<std::int32_t>> lines;
    auto seed_near = [&]() {
        const std::uint64_t span = std::uint64_t{last} - first + 21;
        const std::uint64_t s = std::uint64_t{first} + random() % span;
        return static_cast<std::uint32_t>(s < 10 ? s : std::min<std::uint64_t>(s - 10, UINT32_MAX));
    };
    // The seed drawn before the text, in one order on every compiler.
    auto made_near = [&](std::size_t length, const std::string &before = "") {
        const std::uint32_t seed = seed_near();
        return made_by(seed, before + random_text(random, length));
    };
    for (std::size_t length = 1; length <= 5; ++length) {
        for (int i = 0; i < 4; ++i) {
            lines.push_back(made_near(length));
        }
    }
    for (int i = 0; i < 30; ++i) {
        lines.push_back(made_near(6 + random() % 60));
    }
    for (std::size_t zeros = 1; zeros <= 4; ++zeros) {
        lines.push_back(made_near(1 + random() % 4, std::string(zeros, '\0')));
    }
    lines.push_back(made_by(first, "twice"));
    lines.push_back(made_by(first, "twice"));
    // Twice, and past the draws with weights of their own.
    const std::string long_text = random_text(random, 70);
    lines.push_back(made_by(last, long_text));
    lines.push_back(made_by(last, long_text));
    lines.push_back(made_by(last, "at the window's end"));
    lines.push_back({0, 0, 0, 0});
    lines.emplace_back();
    std::vector<std::int32_t> swapped = made_by(first, "swapped");
    std::swap(swapped[0], swapped[1]);
    lines.push_back(swapped);
    lines.push_back({144, 72});
    lines.push_back({0, 0, 2, 0});
    lines.push_back({72});
    return lines;
}

// How many of the four first draws the union of the lines' filters passes,
// which tells the vector paths' way of searching them.
unsigned filter_passing(const std::vector<std::vector<std::int32_t>> &lines)
{
    std::vector<primepairs_search_line> given;
    given.reserve(lines.size());
    for (const std::vector<std::int32_t> &values : lines) {
        given.push_back({values.data(), values.size()});
    }
    std::vector<primepairs_search_status> statuses(lines.size());
    std::vector<std::uint64_t> work(primepairs_search_lines_work(lines.size()) / 8 + 1);
    primepairs_detail::read_lines(given.data(), given.size(), statuses.data(), work.data());
    return primepairs_detail::filter_passing(*reinterpret_cast<const primepairs_detail::LineIndex *>(work.data()));
}

// Whether lines go the way of many on every vector path, past the one-line
// loop on the union of their filters; or the one-line loop's on every one.
bool searched_as_many(const std::vector<std::vector<std::int32_t>> &lines)
{
    return filter_passing(lines) >= std::max(primepairs_detail::few_lines_avx2, primepairs_detail::few_lines_avx512);
}

bool searched_as_few(const std::vector<std::vector<std::int32_t>> &lines)
{
    return filter_passing(lines) < std::min(primepairs_detail::few_lines_avx2, primepairs_detail::few_lines_avx512);
}

TEST(SeedLines, EachLineGetsTheSeedsOfTheModelOnEveryPath)
{
    std::mt19937 random(42);
    const std::uint32_t around = 300;
    for (const std::uint32_t at : {0U, 1U, 2147483647U, 2147483648U, 4294967295U, 1797323412U}) {
        const std::uint32_t first = at < around ? 0 : at - around;
        const std::uint32_t last = at > UINT32_MAX - around ? UINT32_MAX : at + around;
        const std::vector<std::vector<std::int32_t>> mixed = mixed_lines(random, first, last);
        // And the lines that show primes in their four first pairs alone,
        // which the vector paths key on more of their pairs.
        std::vector<std::vector<std::int32_t>> shown;
        std::copy_if(mixed.begin(), mixed.end(), std::back_inserter(shown), [](const std::vector<std::int32_t> &v) {
            return v.size() % 2 == 0 && v.size() >= 8 && std::find(v.begin(), v.begin() + 8, 0) == v.begin() + 8;
        });
        ASSERT_GT(shown.size(), 20U);
        for (const std::vector<std::vector<std::int32_t>> &lines : {mixed, shown}) {
            const std::vector<std::vector<std::uint32_t>> expected = model(lines, first, last);
            // Most lines were made in the window, a few just outside it.
            EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](const auto &s) { return !s.empty(); }),
                      static_cast<std::ptrdiff_t>(lines.size() / 2));
            for (const InstructionSet set : all_sets) {
                const LinesSearch found = search_lines_on(set, lines, first, last);
                ASSERT_EQ(found.status, PRIMEPAIRS_SEARCH_DONE);
                for (std::size_t l = 0; l < lines.size(); ++l) {
                    const Search alone = search_on(InstructionSet::plain, lines[l], first, last);
                    EXPECT_EQ(found.statuses[l], alone.status) << "line " << l;
                    ASSERT_EQ(found.seeds[l], expected[l])
                        << "around " << at << ", line " << l << ", set " << static_cast<int>(set);
                }
            }
        }
    }
}

// The two lines of the same run made by one seed, and lines that a window
// of one second alone holds: each is found, at the edges of the vector
// paths' lanes too.
TEST(SeedLines, WindowsOfEveryLengthFindWhatTheModelFinds)
{
    const std::vector<std::vector<std::int32_t>> lines = {made_by(5000, "A"), made_by(5003, "line"),
                                                          made_by(5017, std::string("\0\0\0Z", 4))};
    for (std::uint32_t start = 4990; start <= 5003; ++start) {
        for (std::uint32_t length = 1; length <= 40; length += 3) {
            const std::vector<std::vector<std::uint32_t>> expected = model(lines, start, start + length - 1);
            for (const InstructionSet set : all_sets) {
                ASSERT_EQ(search_lines_on(set, lines, start, start + length - 1).seeds, expected)
                    << start << " + " << length << ", set " << static_cast<int>(set);
            }
        }
    }
}

// Two lines at a time, made by each of 400 seeds: the seeds whose first
// attempts are thrown away (one in ten for each attempt) are among them,
// and a few lines leave the filter of the four first draws little set, so
// that it alone turns seeds away.
TEST(SeedLines, FewLinesAreFoundWhateverTheirFirstAttemptsThrowAway)
{
    for (std::uint32_t seed = 100000; seed < 100400; ++seed) {
        const std::vector<std::vector<std::int32_t>> lines = {made_by(seed, "abc"), made_by(seed + 3, "xy")};
        ASSERT_TRUE(searched_as_few(lines));
        const std::vector<std::vector<std::uint32_t>> expected = model(lines, seed - 2, seed + 5);
        ASSERT_EQ(expected[0].front(), seed);
        for (const InstructionSet set : all_sets) {
            ASSERT_EQ(search_lines_on(set, lines, seed - 2, seed + 5).seeds, expected)
                << "seed " << seed << ", set " << static_cast<int>(set);
        }
    }
}

// Which of a seed's first five attempts throw their pair away, attempt a
// at bit a.
unsigned first_attempts_thrown(std::uint32_t seed)
{
    primepairs_random random;
    primepairs_random_seed(&random, seed);
    unsigned thrown = 0;
    for (unsigned a = 0; a < 5; ++a) {
        const std::int32_t first = primepairs_random_next(&random) % 10;
        thrown |= first == primepairs_random_next(&random) % 10 ? 1U << a : 0U;
    }
    return thrown;
}

// Enough lines for the key of more draws, and among them a line made by a
// seed that throws away each set of its first five attempts, from none to
// all, each searched around its seed.  Each set of lines asks for another
// part of the key: lines of four bytes or more, whose pairs 2 to 4 are a
// second key; a line of three among them, which leaves that out; and lines
// of one or two bytes or a byte 0 among their first three, keyed on fewer
// places.
TEST(SeedLines, ManyLinesAreFoundWhateverTheirFirstAttemptsThrowAway)
{
    std::mt19937 random(7);
    std::vector<std::vector<std::int32_t>> others;
    for (int i = 0; i < 300; ++i) {
        std::string text = random_text(random, 4 + random() % 9);
        std::replace(text.begin(), text.end(), '\0', '.');
        others.push_back(made_by(static_cast<std::uint32_t>(random()), text));
    }
    std::vector<std::uint32_t> seeds(32);
    for (std::uint32_t seed = 1000, left = 32; left != 0; ++seed) {
        std::uint32_t &taken = seeds[first_attempts_thrown(seed)];
        left -= taken == 0 ? 1 : 0;
        taken = taken == 0 ? seed : taken;
    }
    const std::vector<std::string> extra[] = {{}, {"abc"}, {"q", "xy", std::string("a\0cd", 4)}};
    for (const std::vector<std::string> &texts : extra) {
        for (const std::uint32_t seed : seeds) {
            std::vector<std::vector<std::int32_t>> lines = others;
            for (const std::string &text : texts) {
                lines.push_back(made_by(seed, text));
            }
            std::string text = random_text(random, 4 + random() % 9);
            std::replace(text.begin(), text.end(), '\0', '.');
            lines.push_back(made_by(seed, text));
            ASSERT_TRUE(searched_as_many(lines));
            const std::vector<std::vector<std::uint32_t>> expected = model(lines, seed - 3, seed + 3);
            ASSERT_EQ(expected.back(), std::vector<std::uint32_t>{seed});
            for (const InstructionSet set : all_sets) {
                ASSERT_EQ(search_lines_on(set, lines, seed - 3, seed + 3).seeds, expected)
                    << "seed " << seed << " (attempts thrown " << first_attempts_thrown(seed) << "), " << texts.size()
                    << " more lines, set " << static_cast<int>(set);
            }
        }
    }
}

int stop_at_second(void *user, std::size_t line, std::uint32_t seed)
{
    auto &s = *static_cast<LinesSearch *>(user);
    s.seeds[line].push_back(seed);
    return s.seeds[line].size() == 2 ? 1 : 0;
}

TEST(SeedLines, ACallbackStopsTheWholeSearch)
{
    // A byte's line, made by about one seed in 90, and a long line made
    // by the last seed alone.
    const std::vector<std::vector<std::int32_t>> lines = {made_by(4000, "Q"), made_by(20000, "the last seed")};
    for (const InstructionSet set : all_sets) {
        const LinesSearch all = search_lines_on(set, lines, 0, 20000);
        ASSERT_GT(all.seeds[0].size(), 3U);
        ASSERT_EQ(all.seeds[1], std::vector<std::uint32_t>{20000});
        const LinesSearch stopped = search_lines_on(set, lines, 0, 20000, stop_at_second);
        EXPECT_EQ(stopped.status, PRIMEPAIRS_SEARCH_STOPPED);
        EXPECT_EQ(stopped.seeds[0], (std::vector<std::uint32_t>{all.seeds[0][0], all.seeds[0][1]}));
        EXPECT_TRUE(stopped.seeds[1].empty());
    }
}

TEST(SeedLines, NoLinesOrAnEmptyRangeSearchNothing)
{
    const std::vector<std::vector<std::int32_t>> lines = {made_by(7, "x"), {0, 0}, {3}};
    const LinesSearch backwards = search_lines_on(InstructionSet::plain, lines, 100, 50);
    EXPECT_EQ(backwards.status, PRIMEPAIRS_SEARCH_DONE);
    EXPECT_EQ(backwards.statuses, (std::vector<primepairs_search_status>{
                                      PRIMEPAIRS_SEARCH_DONE, PRIMEPAIRS_SEARCH_ANY_SEED, PRIMEPAIRS_SEARCH_BAD_LINE}));
    EXPECT_EQ(backwards.seeds, std::vector<std::vector<std::uint32_t>>(3));
    EXPECT_EQ(search_lines_on(InstructionSet::plain, {}, 0, 100).status, PRIMEPAIRS_SEARCH_DONE);
}

// The public function, on the widest path, with work of the size it asks.
TEST(SeedLines, ThePublicFunctionFindsTheLinesSeeds)
{
    const std::vector<std::int32_t> a = made_by(1797323412, "made now");
    const std::vector<std::int32_t> b = made_by(1797323512, "made later");
    const primepairs_search_line lines[] = {{a.data(), a.size()}, {b.data(), b.size()}};
    // Work as a caller may have it, never cleared.
    std::vector<std::uint64_t> work(primepairs_search_lines_work(2) / 8 + 1, ~std::uint64_t{0});
    primepairs_search_status statuses[2];
    LinesSearch found;
    found.seeds.resize(2);
    primepairs_search_lines_read(lines, 2, statuses, work.data());
    EXPECT_EQ(primepairs_find_seeds_lines(work.data(), 1797323000, 1797324000, collect_line_seed, &found),
              PRIMEPAIRS_SEARCH_DONE);
    EXPECT_EQ(found.seeds, (std::vector<std::vector<std::uint32_t>>{{1797323412}, {1797323512}}));
}

} // namespace
