#include "when_chains.h"

#include "seed_window.h"
#include "when_state.h"

#include <primepairs/random.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

std::vector<std::int32_t> encode_from(primepairs_random &generator, const std::string &text)
{
    std::vector<std::int32_t> values(2 * text.size());
    primepairs_encode_random(&generator, text.data(), text.size(), values.data());
    return values;
}

// A chain of the seeds found for lines joined, whose bytes are text:
// followed by their generators when they are few enough, kept as the
// lines' bytes otherwise (the searches of the lines joined tell the rest).
SubChain chain_of(std::uint64_t start, const WindowSearch &found, const std::string &text)
{
    SubChain chain;
    chain.start = start;
    chain.count = found.count;
    chain.seeds = found.first;
    if (found.count > seeds_followed) {
        chain.text = text;
        return chain;
    }
    for (const std::uint32_t seed : chain.seeds) {
        primepairs_random generator;
        primepairs_random_seed(&generator, seed);
        (void)encode_from(generator, text);
        chain.generators.push_back(generator);
    }
    return chain;
}

namespace {

// The lines of the file before the one at place, nearest first, as far as
// a chain of too many seeds may span them: from the batch, then the tail.
std::vector<const Line *> lines_before(const When &w, std::uint64_t place)
{
    std::vector<const Line *> before;
    const std::size_t file = w.batch[static_cast<std::size_t>(place - w.batch_start)].file;
    const double window = static_cast<double>(w.options->until) - w.options->since + 1;
    double made_by = window; // the seeds expected to make the lines so far
    for (std::uint64_t p = place; p > 0 && before.size() < joined_lines;) {
        --p;
        const Line *line = nullptr;
        if (p >= w.batch_start) {
            line = &w.batch[static_cast<std::size_t>(p - w.batch_start)];
        } else if (w.batch_start - p <= w.tail.size()) {
            line = &w.tail[w.tail.size() - static_cast<std::size_t>(w.batch_start - p)];
        }
        if (line == nullptr || line->kind == Kind::refused || line->file != file) {
            break;
        }
        for (std::size_t i = 0; i < line->pairs_shown && made_by * 4 > seeds_followed; ++i) {
            made_by /= 90;
        }
        // A chain that starts with lines of bytes 0 alone is of every seed,
        // which no window holds few enough of to follow.
        if (line->kind != Kind::any && made_by * 4 <= seeds_followed) {
            break;
        }
        before.push_back(line);
    }
    return before;
}

} // namespace

// The searches of the batch: each good line's, and each line's joined with
// the lines before it that a chain of too many seeds may span.
std::vector<Wanted> wanted_searches(const When &w)
{
    std::vector<Wanted> wanted;
    for (std::size_t i = 0; i < w.batch.size(); ++i) {
        const Line &line = w.batch[i];
        if (line.kind != Kind::good) {
            continue;
        }
        const std::uint64_t place = w.batch_start + i;
        wanted.push_back({place, place, {}});
        std::vector<std::int32_t> joined = line.values;
        std::uint64_t from = place;
        for (const Line *before : lines_before(w, place)) {
            joined.insert(joined.begin(), before->values.begin(), before->values.end());
            --from;
            wanted.push_back({from, place, joined});
        }
    }
    return wanted;
}

const WindowSearch *found_for(const std::vector<Wanted> &wanted, const std::vector<WindowSearch> &found,
                              std::uint64_t start, std::uint64_t end)
{
    // In the order of their last lines, and of their first lines backwards.
    const auto at = std::lower_bound(wanted.begin(), wanted.end(), std::pair{end, start},
                                     [](const Wanted &a, const std::pair<std::uint64_t, std::uint64_t> &b) {
                                         return a.end != b.first ? a.end < b.first : a.start > b.second;
                                     });
    if (at == wanted.end() || at->start != start || at->end != end) {
        return nullptr;
    }
    return &found[static_cast<std::size_t>(at - wanted.begin())];
}

// Carries each chain over a line of bytes 0 alone, which draws all the same.
void chains_over_zeros(When &w, const Line &line, std::uint64_t place)
{
    for (SubChain &chain : w.chains) {
        if (chain.generators.empty() && (chain.count > seeds_followed || chain.every_seed)) {
            chain.text += line.text;
        } else {
            for (primepairs_random &generator : chain.generators) {
                (void)encode_from(generator, line.text);
            }
        }
    }
    // Where no chain goes on, every seed starts one here (a run that began
    // with bytes 0), which the next lines tell apart.
    if (!w.chains.empty()) {
        return;
    }
    SubChain every;
    every.start = place;
    every.every_seed = true;
    every.text = line.text;
    w.chains.push_back(std::move(every));
}

// The chains that go on through a good line, and what they say of it.
Continued follow_chains(When &w, const Line &line, std::uint64_t place, const std::vector<Wanted> &wanted,
                        const std::vector<WindowSearch> &found)
{
    Continued continued;
    std::vector<SubChain> kept;
    for (SubChain &chain : w.chains) {
        if (chain.generators.empty() && (chain.count > seeds_followed || chain.every_seed)) {
            // Too many to follow: the search of the lines joined tells.
            const WindowSearch *joined = found_for(wanted, found, chain.start, place);
            if (joined == nullptr || joined->count == 0) {
                continue;
            }
            SubChain next = chain_of(chain.start, *joined, chain.text + line.text);
            continued.add(next.count, next.seeds);
            kept.push_back(std::move(next));
            continue;
        }
        std::vector<std::uint32_t> seeds;
        std::vector<primepairs_random> generators;
        for (std::size_t i = 0; i < chain.seeds.size(); ++i) {
            primepairs_random generator = chain.generators[i];
            if (encode_from(generator, line.text) == line.values) {
                seeds.push_back(chain.seeds[i]);
                generators.push_back(generator);
            }
        }
        if (seeds.empty()) {
            continue;
        }
        chain.count = seeds.size();
        chain.seeds = std::move(seeds);
        chain.generators = std::move(generators);
        continued.add(chain.count, chain.seeds);
        kept.push_back(std::move(chain));
    }
    w.chains = std::move(kept);
    return continued;
}

void keep_answered(When &w, Line &&line)
{
    // A batch answered early, as input would wait, or full of values, may
    // hold fewer lines than a chain spans: the lines before it stay.
    if (w.tail.size() == joined_lines) {
        w.tail.erase(w.tail.begin());
    }
    w.tail.push_back(std::move(line));
}

void end_batch(When &w)
{
    const std::size_t kept = std::min(w.batch.size(), joined_lines);
    for (auto line = w.batch.end() - static_cast<std::ptrdiff_t>(kept); line != w.batch.end(); ++line) {
        keep_answered(w, std::move(*line));
    }
    w.batch_start += w.batch.size();
    w.batch.clear();
    w.batch_value_count = 0;
}
