#include "seed_search.h"

#include "cpu_paths.h"
#include "prime_table.h"

#include <primepairs/decode.h>
#include <primepairs/random.h>
#include <primepairs/seeds.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace primepairs_detail {

namespace {

// The table index of each prime, by its value; the rest are never asked.
constexpr std::array<std::uint8_t, 30> make_prime_indices()
{
    // Values that are not primes of the table keep index 0, which looks like a real index, so look
    // up only primes from a pair that decoded well.
    std::array<std::uint8_t, 30> indices{};
    for (std::size_t i = 0; i < prime_table.size(); ++i) {
        indices[static_cast<std::size_t>(prime_table[i])] = static_cast<std::uint8_t>(i);
    }
    return indices;
}

constexpr std::array<std::uint8_t, 30> prime_indices = make_prime_indices();

} // namespace

// Pair i of a line read good already.
PairIndices pair_indices(const std::int32_t *values, std::size_t i)
{
    primepairs_pair pair{};
    // The pair 0 0 fits whatever primes were drawn, so it is caught before decoding, which would
    // not give it primes.
    if (values[2 * i] == 0 && values[2 * i + 1] == 0) {
        return {any_prime, any_prime};
    }
    (void)primepairs_decode_pair(values[2 * i], values[2 * i + 1], &pair);
    return {prime_indices[static_cast<std::size_t>(pair.first_prime)],
            prime_indices[static_cast<std::size_t>(pair.second_prime)]};
}

namespace {

PairIndices pair_at(const SearchLine &line, std::size_t i)
{
    // Pairs past the read-ahead are decoded from the caller's values on each visit, so that array
    // must outlive the search.
    if (i < line.read) {
        return {line.firsts[i], line.seconds[i]};
    }
    return pair_indices(line.values, i);
}

// Walks the line's pairs against the draws that next() gives, as the
// encoder draws them: a pair of equal draws is thrown away whole.  Returns
// 1 when the draws make the line, 0 when they do not, and -1 when next()
// ran out (returned 10) first.
template <typename Next> int walk(const SearchLine &line, Next next)
{
    for (std::size_t i = 0; i < line.pairs; ++i) {
        unsigned first = 0;
        unsigned second = 0;
        // Draws 3 3 5 2 give the one pair 5 2. next() is called a second time even if the first
        // call returned 10, so it must bear calls after running out.
        do {
            first = next();
            second = next();
            if (first == 10 || second == 10) {
                return -1;
            }
        } while (first == second);
        const PairIndices pair = pair_at(line, i);
        // A 0 0 pair accepts what was drawn, but it has still used up its two unequal draws, which
        // keeps later pairs in step.
        if (pair.first != any_prime && (pair.first != first || pair.second != second)) {
            return 0;
        }
    }
    return 1;
}

void fill_filter(SearchLine &line)
{
    line.filter.fill(0);
    line.first_two.fill(false);
    // Each number from 0 to 9999 is read as four draws, lowest digit first: 4321 stands for draws
    // 1, 2, 3, 4. It sets bit 1 of word 135, and entry 21 of first_two.
    for (unsigned draws = 0; draws < filter_cases; ++draws) {
        unsigned at = 0;
        const int made = walk(line, [&at, draws]() {
            unsigned value = draws;
            for (unsigned k = 0; k < at; ++k) {
                value /= 10;
            }
            return at++ < 4 ? value % 10 : 10U;
        });
        // Running out of draws (-1) counts as a pass: four draws cannot settle a longer line, and
        // only a proven mismatch may drop a seed.
        if (made != 0) {
            line.filter[draws / 32] |= 1U << (draws % 32);
            line.first_two[draws % 100] = true;
        }
    }
}

} // namespace

void start_words_of(std::uint32_t seed, std::uint32_t *words)
{
    seed_words(seed, words);
}

bool read_line(const std::int32_t *values, std::size_t count, SearchLine &line, bool &any_seed)
{
    if (count % 2 != 0) {
        return false;
    }
    line.values = values;
    line.pairs = count / 2;
    line.many = nullptr;
    any_seed = true;
    for (std::size_t i = 0; i < line.pairs; ++i) {
        primepairs_pair pair{};
        if (values[2 * i] == 0 && values[2 * i + 1] == 0) {
            continue;
        }
        if (primepairs_decode_pair(values[2 * i], values[2 * i + 1], &pair) != PRIMEPAIRS_PAIR_OK) {
            return false;
        }
        any_seed = false;
    }
    line.read = line.pairs < read_ahead ? line.pairs : read_ahead;
    for (std::size_t i = 0; i < line.read; ++i) {
        const PairIndices pair = pair_indices(values, i);
        line.firsts[i] = pair.first;
        line.seconds[i] = pair.second;
    }
    fill_filter(line);
    return true;
}

// Draws come from the cheapest source left: the digits of first_draws, then weighted sums of the
// start words, then the generator itself. k counts the draws used, so each source takes over where
// the one before it ended.
bool makes_line(const SearchLine &line, std::uint32_t seed, const std::uint32_t *words, std::uint32_t first_draws)
{
    std::size_t k = 0;
    // Past the weighted draws, the generator's own, from the seed.
    primepairs_random random;
    bool drawing = false;
    return walk(line, [&]() {
               if (!drawing) {
                   if (k < filter_draws && first_draws != draws_unknown) {
                       // Peels off the lowest digit, the earliest draw: 4321 yields 1, then 2, 3
                       // and 4.
                       const unsigned index = first_draws % 10;
                       first_draws /= 10;
                       ++k;
                       return index;
                   }
                   if (k < weighted_draws) {
                       return weighted_index(words, k++);
                   }
                   // Seeding is put off until the weighted draws are spent, as few seeds match
                   // that far. The draws already used are then skipped so that the next value is
                   // draw k.
                   primepairs_random_seed(&random, seed);
                   for (std::size_t i = 0; i < k; ++i) {
                       (void)primepairs_random_next(&random);
                   }
                   drawing = true;
               }
               return static_cast<unsigned>(primepairs_random_next(&random)) % 10U;
           }) == 1;
}

bool check_seed(const SearchLine &line, std::uint32_t seed, const std::uint32_t *words, std::uint32_t first_draws,
                const Found &found)
{
    if (line.many != nullptr) {
        return check_lines(*line.many, seed, words, first_draws);
    }
    return !makes_line(line, seed, words, first_draws) || found.on_seed(found.user, seed) == 0;
}

bool search_run_plain(const SearchLine &line, std::uint32_t first, std::uint32_t last, const Found &found)
{
    std::uint32_t words[start_words];
    start_words_of(first, words);
    for (std::uint32_t seed = first;; ++seed) {
        // The two first draws alone turn away most seeds.
        unsigned draws = weighted_index(words, 0) + 10 * weighted_index(words, 1);
        if (line.first_two[draws]) {
            draws += 100 * weighted_index(words, 2) + 1000 * weighted_index(words, 3);
            if (filter_passes(line, draws) && !check_seed(line, seed, words, draws, found)) {
                return false;
            }
        }
        if (seed == last) {
            return true;
        }
        ++words[0];
        for (std::size_t j = 1; j < start_words; ++j) {
            words[j] += word_steps[j];
            words[j] -= words[j] >= modulus ? modulus : 0;
        }
    }
}

// Moving every lane on by lanes seeds adds lanes times the single step: with 8 lanes, word 1 grows
// by 134456 modulo m. The sums are left to wrap modulo 2^32, as the draws themselves do.
LaneSteps lane_steps(std::uint32_t lanes)
{
    LaneSteps steps{};
    for (std::size_t j = 0; j < start_words; ++j) {
        steps.word[j] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(lanes) * word_steps[j] % modulus);
    }
    // The first word is the seed itself, never reduced.
    steps.word[0] = lanes;
    for (std::size_t t = 0; t < filter_draws; ++t) {
        std::uint32_t sum = 0;
        for (std::size_t j = 0; j < start_words; ++j) {
            sum += draw_weights.rows[t][j] * steps.word[j];
            steps.wrap[t][j] = draw_weights.rows[t][j] * modulus;
        }
        steps.sum[t] = sum;
    }
    return steps;
}

// Lanes lie side by side within each word: with 8 lanes, word 2 of lane 3 is at index 19. Entries
// 0 to lanes - 1 of words are left unwritten, yet the sums do include the seed's own word.
void start_lanes(std::uint32_t first, std::uint32_t lanes, std::uint32_t *words, std::uint32_t *sums)
{
    for (std::uint32_t l = 0; l < lanes; ++l) {
        std::uint32_t lane[start_words];
        start_words_of(first + l, lane);
        // The first word is the seed, which the lane's place tells.
        for (std::size_t j = 1; j < start_words; ++j) {
            words[j * lanes + l] = lane[j];
        }
        for (std::size_t t = 0; t < filter_draws; ++t) {
            std::uint32_t sum = 0;
            for (std::size_t j = 0; j < start_words; ++j) {
                sum += draw_weights.rows[t][j] * lane[j];
            }
            sums[t * lanes + l] = sum;
        }
    }
}

bool check_lanes(const SearchLine &line, std::uint32_t first, std::uint32_t passed, std::uint32_t lanes,
                 const std::uint32_t *words, const std::uint32_t *draws, const Found &found)
{
    for (; passed != 0; passed &= passed - 1) {
        const auto l = static_cast<std::uint32_t>(std::countr_zero(passed));
        const std::uint32_t seed = first + l;
        std::uint32_t lane[start_words];
        lane[0] = seed;
        for (std::size_t j = 1; j < start_words; ++j) {
            lane[j] = words[j * lanes + l];
        }
        if (!check_seed(line, seed, lane, draws[l], found)) {
            return false;
        }
    }
    return true;
}

primepairs_search_status find_seeds_by(SearchRun run, const std::int32_t *values, std::size_t count,
                                       std::uint32_t first, std::uint32_t last, const Found &found)
{
    SearchLine line; // NOLINT(cppcoreguidelines-pro-type-member-init): read_line fills it
    bool any_seed = false;
    if (!read_line(values, count, line, any_seed)) {
        return PRIMEPAIRS_SEARCH_BAD_LINE;
    }
    if (any_seed) {
        return PRIMEPAIRS_SEARCH_ANY_SEED;
    }
    return search_range(run, line, first, last, found);
}

primepairs_search_status search_range(SearchRun run, const SearchLine &line, std::uint32_t first, std::uint32_t last,
                                      const Found &found)
{
    if (first > last) {
        return PRIMEPAIRS_SEARCH_DONE;
    }
    // Seed 0 is taken as 1, and at 2^31 glibc's seed turns negative: the
    // start words follow one from another only between those.
    if (first == 0) {
        std::uint32_t words[start_words];
        start_words_of(0, words);
        if (!check_seed(line, 0, words, draws_unknown, found)) {
            return PRIMEPAIRS_SEARCH_STOPPED;
        }
        if (last == 0) {
            return PRIMEPAIRS_SEARCH_DONE;
        }
        first = 1;
    }
    constexpr std::uint32_t negative = 0x80000000U;
    if (first < negative) {
        if (!run(line, first, last < negative ? last : negative - 1, found)) {
            return PRIMEPAIRS_SEARCH_STOPPED;
        }
        if (last < negative) {
            return PRIMEPAIRS_SEARCH_DONE;
        }
        first = negative;
    }
    return run(line, first, last, found) ? PRIMEPAIRS_SEARCH_DONE : PRIMEPAIRS_SEARCH_STOPPED;
}

} // namespace primepairs_detail

// The processor decides only which run function is used; line reading, range splitting and the
// full check are common to them.
extern "C" primepairs_search_status primepairs_find_seeds(const std::int32_t *values, std::size_t count,
                                                          std::uint32_t first, std::uint32_t last,
                                                          primepairs_seed_fn *on_seed, void *user)
{
    using namespace primepairs_detail;
    return find_seeds_by(cpu_paths().search_run, values, count, first, last, Found{on_seed, user});
}
