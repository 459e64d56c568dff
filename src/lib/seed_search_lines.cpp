// The search of many lines in one pass over the seeds.  A line's first
// three pairs, as table indices, make its key; a seed's first three pairs
// kept (its draws, the equal pairs thrown away) make the seed's.  Lines
// whose first three pairs show no primes at some places (the byte 0, or a
// line shorter than three bytes) are keyed on the places that do, one group
// for each set of places: a seed's key for a group is its pairs at those
// places.  Each group has a bit for each key some line of it has, and its
// lines sorted by key; a seed whose key has its bit set is checked the full
// way against the lines of that key alone.  Ahead of all that, the vector
// paths' filter on a seed's four first draws turns away the seeds no line
// could start with, as it does for one line.
#include "cpu_paths.h"
#include "seed_search.h"

#include <primepairs/decode.h>
#include <primepairs/random.h>
#include <primepairs/seeds.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace primepairs_detail {

namespace {

constexpr std::size_t groups = line_groups;
// The first two pairs the lines start with, each 0 to 99 or no_pair.
constexpr std::size_t starts_size = std::size_t{101} * 101;
using Entry = LineEntry;

// The work's layout: the index, the groups' bits, and the lines' entries.
constexpr std::size_t bitmaps_bytes = (groups * (key_words + prefix_words) + key_words) * sizeof(std::uint32_t);
static_assert(sizeof(LineIndex) % alignof(std::uint32_t) == 0, "the bits after the index are aligned");

// A seed's draws from the first on: its four first as the filter read
// them, when known, then weighted sums of its start words, then its own
// generator's.  The weighted ones are kept, so that the draws may be read
// again from the first (rewind) at the cost of reading them once.
class SeedDraws {
  public:
    SeedDraws(std::uint32_t seed, const std::uint32_t *words, std::uint32_t first_draws) : seed_(seed), words_(words)
    {
        if (first_draws != draws_unknown) {
            for (std::size_t k = 0; k < filter_draws; ++k, first_draws /= 10) {
                kept_[k] = static_cast<std::uint8_t>(first_draws % 10);
            }
            known_ = filter_draws;
        }
    }

    // With the first count attempts known, as check_lines_lanes is given
    // them: attempt a at attempts[a * stride].
    SeedDraws(std::uint32_t seed, const std::uint32_t *words, const std::uint32_t *attempts, std::size_t stride,
              std::size_t count)
        : seed_(seed), words_(words), known_(2 * count)
    {
        for (std::size_t a = 0; a < count; ++a) {
            kept_[2 * a] = static_cast<std::uint8_t>(attempts[a * stride] >> 16U);
            kept_[2 * a + 1] = static_cast<std::uint8_t>(attempts[a * stride] & 0xFFFFU);
        }
    }

    void rewind() { k_ = 0; }

    unsigned next()
    {
        if (k_ < known_) {
            return kept_[k_++];
        }
        if (k_ < weighted_draws) {
            kept_[k_] = static_cast<std::uint8_t>(weighted_index(words_, k_));
            known_ = k_ + 1;
            return kept_[k_++];
        }
        if (!random_ || drawn_ != k_) {
            random_.emplace();
            primepairs_random_seek(&*random_, seed_, k_);
        }
        ++k_;
        drawn_ = k_;
        return static_cast<unsigned>(primepairs_random_next(&*random_)) % 10U;
    }

    // The next pair kept, as first index times 10 plus second.
    unsigned next_pair()
    {
        for (;;) {
            const unsigned first = next();
            const unsigned second = next();
            if (first != second) {
                return first * 10 + second;
            }
        }
    }

  private:
    std::uint32_t seed_;
    const std::uint32_t *words_;
    std::size_t k_ = 0;
    std::size_t known_ = 0;
    std::size_t drawn_ = 0; // the draws the generator made, past the weighted ones
    std::array<std::uint8_t, weighted_draws> kept_{};
    std::optional<primepairs_random> random_; // made where the draws go past the weighted ones
};

bool line_made(const primepairs_search_line &line, SeedDraws &draws)
{
    draws.rewind();
    for (std::size_t i = 0; i < line.count / 2; ++i) {
        const unsigned kept = draws.next_pair();
        const PairIndices pair = pair_indices(line.values, i);
        if (pair.first != any_prime && kept != pair.first * 10U + pair.second) {
            return false;
        }
    }
    return true;
}

// What a line is, as primepairs_find_seeds would say of it alone.
primepairs_search_status status_of(const primepairs_search_line &line)
{
    if (line.count % 2 != 0) {
        return PRIMEPAIRS_SEARCH_BAD_LINE;
    }
    bool any_seed = true;
    for (std::size_t i = 0; i < line.count / 2; ++i) {
        const std::int32_t first = line.values[2 * i];
        const std::int32_t second = line.values[2 * i + 1];
        primepairs_pair pair{};
        if (first == 0 && second == 0) {
            continue;
        }
        if (primepairs_decode_pair(first, second, &pair) != PRIMEPAIRS_PAIR_OK) {
            return PRIMEPAIRS_SEARCH_BAD_LINE;
        }
        any_seed = false;
    }
    return any_seed ? PRIMEPAIRS_SEARCH_ANY_SEED : PRIMEPAIRS_SEARCH_DONE;
}

// A line's pair at a place of its key: 0 to 99, or no_pair where it shows
// no primes (the byte 0, or past the line's end).
constexpr unsigned no_pair = 100;

unsigned key_pair(const primepairs_search_line &line, std::size_t i)
{
    if (i >= line.count / 2) {
        return no_pair;
    }
    const PairIndices pair = pair_indices(line.values, i);
    return pair.first == any_prime ? no_pair : pair.first * 10U + pair.second;
}

// The key of pairs for group: the pairs at its places.
std::uint32_t key_of(const std::array<unsigned, key_pairs> &pairs, std::size_t group)
{
    std::uint32_t key = 0;
    std::uint32_t weight = 1;
    for (std::size_t i = 0; i < key_pairs; ++i, weight *= 100) {
        if ((group >> i & 1U) != 0) {
            key += pairs[i] * weight;
        }
    }
    return key;
}

// The filter of the four first draws: set where the draws start some
// line.  Only a line's first two pairs matter there, so the filter asks
// which first two pairs (no_pair among them) the lines have.
void fill_union_filter(LineIndex &line, const std::array<bool, starts_size> &starts)
{
    std::array<bool, 101> first_of_any{};
    for (std::size_t a = 0; a <= no_pair; ++a) {
        for (std::size_t b = 0; b <= no_pair; ++b) {
            first_of_any[a] = first_of_any[a] || starts[a * 101 + b];
        }
    }
    const bool any_line = std::find(first_of_any.begin(), first_of_any.end(), true) != first_of_any.end();
    line.filter.fill(0);
    line.first_two.fill(false);
    for (unsigned draws = 0; draws < filter_cases; ++draws) {
        const unsigned d0 = draws % 10;
        const unsigned d1 = draws / 10 % 10;
        const unsigned d2 = draws / 100 % 10;
        const unsigned d3 = draws / 1000;
        std::array<unsigned, 2> kept{};
        std::size_t count = 0;
        if (d0 != d1) {
            kept[count++] = d0 * 10 + d1;
        }
        if (d2 != d3) {
            kept[count++] = d2 * 10 + d3;
        }
        bool passes = any_line;
        if (count == 1) {
            passes = first_of_any[kept[0]] || first_of_any[no_pair];
        } else if (count == 2) {
            passes = false;
            for (const unsigned a : {kept[0], no_pair}) {
                for (const unsigned b : {kept[1], no_pair}) {
                    passes = passes || starts[a * 101 + b];
                }
            }
        }
        if (passes) {
            line.filter[draws / 32] |= 1U << (draws % 32);
            line.first_two[draws % 100] = true;
        }
    }
}

} // namespace

namespace {

bool check_draws(const ManyLines &many, std::uint32_t seed, SeedDraws &draws)
{
    const LineIndex &index = *many.index;
    const Entry *const entries = entries_of(index);
    std::array<unsigned, key_pairs> pairs{};
    pairs[0] = draws.next_pair();
    pairs[1] = draws.next_pair();
    bool third = false;
    for (std::size_t group = 0; group < groups; ++group) {
        if (index.at[group] == index.at[group + 1]) {
            continue;
        }
        const std::uint32_t prefix = key_of(pairs, group & 3U);
        if ((prefix_bits_of(index, group)[prefix / 32] >> (prefix % 32) & 1U) == 0) {
            continue;
        }
        if (!third) {
            pairs[2] = draws.next_pair();
            third = true;
        }
        const std::uint32_t key = key_of(pairs, group);
        const std::uint32_t *bitmap = key_bits_of(index, group);
        if ((bitmap[key / 32] >> (key % 32) & 1U) == 0) {
            continue;
        }
        const Entry *const begin = entries + index.at[group];
        const Entry *const end = entries + index.at[group + 1];
        for (const Entry *e =
                 std::lower_bound(begin, end, key, [](const Entry &a, std::uint32_t k) { return a.key < k; });
             e != end && e->key == key; ++e) {
            if (line_made(index.lines[e->line], draws) && many.on_seed(many.user, e->line, seed) != 0) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool check_lines(const ManyLines &many, std::uint32_t seed, const std::uint32_t *words, std::uint32_t first_draws)
{
    SeedDraws draws(seed, words, first_draws);
    return check_draws(many, seed, draws);
}

bool check_lines_lanes(const ManyLines &many, std::uint32_t first, std::uint32_t passed, std::uint32_t lanes,
                       const std::uint32_t *words, const std::uint32_t *attempts)
{
    for (; passed != 0; passed &= passed - 1) {
        const auto l = static_cast<std::uint32_t>(std::countr_zero(passed));
        const std::uint32_t seed = first + l;
        std::uint32_t lane[start_words];
        lane[0] = seed;
        for (std::size_t j = 1; j < start_words; ++j) {
            lane[j] = words[j * lanes + l];
        }
        SeedDraws known(seed, lane, attempts + l, lanes, known_attempts);
        if (!check_draws(many, seed, known)) {
            return false;
        }
    }
    return true;
}

unsigned filter_passing(const LineIndex &index)
{
    unsigned passing = 0;
    for (const std::uint32_t bits : index.filter) {
        passing += static_cast<unsigned>(std::popcount(bits));
    }
    return passing;
}

void read_lines(const primepairs_search_line *lines, std::size_t line_count, primepairs_search_status *statuses,
                void *work)
{
    auto &index = *static_cast<LineIndex *>(work);
    auto *const bits = reinterpret_cast<std::uint32_t *>(&index + 1);
    auto *const entries = const_cast<Entry *>(entries_of(index)); // NOLINT(cppcoreguidelines-pro-type-const-cast)
    std::fill(bits, bits + groups * (key_words + prefix_words) + key_words, 0U);
    auto *const second_bits = bits + groups * (key_words + prefix_words);
    index.fourth_shown = true;
    index.lines = lines;
    index.at.fill(0);
    std::array<bool, starts_size> starts{};
    std::size_t searched = 0;
    for (std::size_t i = 0; i < line_count; ++i) {
        statuses[i] = status_of(lines[i]);
        if (statuses[i] != PRIMEPAIRS_SEARCH_DONE) {
            continue;
        }
        std::array<unsigned, key_pairs> pairs{};
        std::size_t group = 0;
        for (std::size_t p = 0; p < key_pairs; ++p) {
            pairs[p] = key_pair(lines[i], p);
            group |= pairs[p] != no_pair ? std::size_t{1} << p : 0;
        }
        starts[pairs[0] * 101 + pairs[1]] = true;
        if (group == groups - 1) {
            const unsigned fourth = key_pair(lines[i], key_pairs);
            index.fourth_shown = index.fourth_shown && fourth != no_pair;
            if (fourth != no_pair) {
                const std::uint32_t second = pairs[1] + 100 * pairs[2] + 10000 * fourth;
                second_bits[second / 32] |= 1U << (second % 32);
            }
        }
        // The key's group goes in its top bits until the entries are sorted.
        entries[searched++] = {key_of(pairs, group) | static_cast<std::uint32_t>(group << 29U),
                               static_cast<std::uint32_t>(i)};
        ++index.at[group + 1];
    }
    std::sort(entries, entries + searched,
              [](const Entry &a, const Entry &b) { return a.key != b.key ? a.key < b.key : a.line < b.line; });
    for (std::size_t group = 0; group < groups; ++group) {
        index.at[group + 1] += index.at[group];
    }
    constexpr std::uint32_t key_mask = (std::uint32_t{1} << 29U) - 1;
    for (std::size_t e = 0; e < searched; ++e) {
        const std::size_t group = entries[e].key >> 29U;
        entries[e].key &= key_mask;
        std::uint32_t *const key_bits = bits + group * key_words;
        key_bits[entries[e].key / 32] |= 1U << (entries[e].key % 32);
        const std::uint32_t prefix = entries[e].key % prefix_cases;
        std::uint32_t *const prefix_bits = bits + groups * key_words + group * prefix_words;
        prefix_bits[prefix / 32] |= 1U << (prefix % 32);
    }
    fill_union_filter(index, starts);
}

primepairs_search_status find_seeds_lines_by(SearchRun run, const void *work, std::uint32_t first, std::uint32_t last,
                                             primepairs_line_seed_fn *on_seed, void *user)
{
    const auto &index = *static_cast<const LineIndex *>(work);
    if (index.at[groups] == 0 || first > last) {
        return PRIMEPAIRS_SEARCH_DONE;
    }
    const ManyLines many{&index, on_seed, user};
    SearchLine line; // NOLINT(cppcoreguidelines-pro-type-member-init): the rest is for one line alone
    line.filter = index.filter;
    line.first_two = index.first_two;
    line.values = nullptr;
    line.pairs = 0;
    line.read = 0;
    line.many = &many;
    return search_range(run, line, first, last, Found{nullptr, nullptr});
}

} // namespace primepairs_detail

extern "C" std::size_t primepairs_search_lines_work(std::size_t line_count)
{
    using namespace primepairs_detail;
    return sizeof(LineIndex) + bitmaps_bytes + line_count * sizeof(Entry);
}

extern "C" void primepairs_search_lines_read(const primepairs_search_line *lines, std::size_t line_count,
                                             primepairs_search_status *statuses, void *work)
{
    primepairs_detail::read_lines(lines, line_count, statuses, work);
}

extern "C" primepairs_search_status primepairs_find_seeds_lines(const void *work, std::uint32_t first,
                                                                std::uint32_t last, primepairs_line_seed_fn *on_seed,
                                                                void *user)
{
    using namespace primepairs_detail;
    return find_seeds_lines_by(lines_run_of(cpu_paths()), work, first, last, on_seed, user);
}
