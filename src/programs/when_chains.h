// The chains of seeds that follow a file's lines, each seed's generator
// from one line to the next (a run of primepairs-encode), and the searches
// of a batch's lines, alone and joined with the lines before them.
#ifndef PRIMEPAIRS_WHEN_CHAINS_H
#define PRIMEPAIRS_WHEN_CHAINS_H

#include "seed_window.h"
#include "when_state.h"

#include <primepairs/random.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The values the generator draws for text, as the encoder writes them.
std::vector<std::int32_t> encode_from(primepairs_random &generator, const std::string &text);

// A chain of the seeds found for lines joined, whose bytes are text.
SubChain chain_of(std::uint64_t start, const WindowSearch &found, const std::string &text);

// The searches of the batch: each good line's, and each line's joined with
// the lines before it that a chain of too many seeds may span.
std::vector<Wanted> wanted_searches(const When &w);

// What the search of the lines from start to end found, or null.
const WindowSearch *found_for(const std::vector<Wanted> &wanted, const std::vector<WindowSearch> &found,
                              std::uint64_t start, std::uint64_t end);

// The seeds of the chains a line continues, counted and the first of
// them in order.
struct Continued {
    std::uint64_t count = 0;
    std::vector<std::uint32_t> seeds;

    void add(std::uint64_t more, const std::vector<std::uint32_t> &first)
    {
        count += more;
        seeds.insert(seeds.end(), first.begin(), first.end());
        std::sort(seeds.begin(), seeds.end());
        seeds.erase(std::unique(seeds.begin(), seeds.end()), seeds.end());
    }
};

// Keeps a line answered among the last joined_lines, for the joined
// searches of the lines after it, whichever batch they come in.
void keep_answered(When &w, Line &&line);

// After a batch's answers: its last lines kept so, and the next batch's
// place among the lines.
void end_batch(When &w);

// Carries each chain over a line of bytes 0 alone, which draws all the same.
void chains_over_zeros(When &w, const Line &line, std::uint64_t place);

// The chains that go on through a good line, and what they say of it.
Continued follow_chains(When &w, const Line &line, std::uint64_t place, const std::vector<Wanted> &wanted,
                        const std::vector<WindowSearch> &found);

#endif
