#include "when.h"

#include "inputs.h"
#include "messages.h"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "seed_window.h"
#include "utc_dates.h"

#include <primepairs/decode.h>
#include <primepairs/random.h>
#include <primepairs/seeds.h>

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// The seeds a line's answer lists; its count says how many made it.
constexpr std::size_t seeds_listed = 8;
// The seeds whose generators follow a file's lines, to tell the lines that
// continue them; a chain of more is searched again joined with the lines
// after it, as one line.
constexpr std::size_t seeds_followed = 64;
// The lines before a line that a chain of too many seeds to follow may
// span, as many at most: lines of bytes 0 alone, and lines whose pairs are
// few enough that the window may hold more than a quarter of
// seeds_followed seeds that make them.
// They are searched joined with the line, with the lines' own.
constexpr std::size_t joined_lines = 8;
// A batch of lines searched in one pass: as many lines, or values, at most.
constexpr std::size_t batch_lines = 8192;
constexpr std::size_t batch_values = std::size_t{4} << 20U;
// The status of a run a Ctrl-C stopped, as a shell gives it.
constexpr int interrupted_status = 130;
constexpr std::size_t read_size = std::size_t{64} * 1024;
// The text the decoder holds of a line at most.
constexpr std::size_t hold_text = std::size_t{64} * 1024;
// A line of more values is long: its first long_values are searched as
// soon as they are read, with the lines before it, and the seeds that make
// them are followed through the rest of it as it comes, so that memory
// stays within bounds whatever the line's length.
constexpr std::size_t long_values = std::size_t{1} << 17U;
constexpr std::size_t output_size = std::size_t{16} * 1024;

enum class Kind : unsigned char { good, any, refused };

// A line read: where it is, what the decoder made of it, and its values
// and text where it is good.
struct Line {
    std::size_t file = 0;
    std::uint64_t number = 0;
    Kind kind = Kind::good;
    std::string reason;
    std::vector<std::int32_t> values;
    std::string text;
    std::size_t pairs_shown = 0; // its pairs that show primes
};

// The seeds that make the lines of a file from one of them on, each after
// the one before from the same generator: a run of primepairs-encode.
struct SubChain {
    std::uint64_t start = 0; // the first line's place among all lines read
    std::uint64_t count = 0;
    bool every_seed = false;                   // it starts with lines of bytes 0 alone
    std::vector<std::uint32_t> seeds;          // the first of them
    std::vector<primepairs_random> generators; // each seed's, past the lines, when all are known
    std::string text;                          // the lines' bytes, while they are not
};

// A search of the batch: a line, or lines of a file joined.
struct Wanted {
    std::uint64_t start;              // the place of the first line joined
    std::uint64_t end;                // and of the last
    std::vector<std::int32_t> joined; // the lines' values, where they are many
};

struct When;
void answer_batch(When &w);

struct When {
    const WhenOptions *options = nullptr;
    Output *out = nullptr;
    primepairs_decoder *decoder = nullptr;
    std::vector<std::string> files;
    std::uint64_t line = 0; // in the file
    // The line being read: its values so far, and the end of its bytes
    // that may be the start of a number; what the decoder made of it.
    std::vector<std::int32_t> values;
    std::string carry;
    std::string text;
    std::string reason;
    // A long line: the seeds that make it so far, each with its generator
    // past its values, and the chain it goes on from.
    struct Candidate {
        std::uint32_t seed;
        std::uint64_t start;
        primepairs_random generator;
    };
    std::vector<Candidate> candidates;
    // The lines read and not yet answered, the place of the first of them
    // among all lines read, and the values among them.
    std::vector<Line> batch;
    std::uint64_t batch_start = 0;
    std::size_t batch_value_count = 0;
    // The last lines of the file answered, for the chains' searches.
    std::vector<Line> tail;
    std::vector<SubChain> chains;
    std::uint64_t chain_file = 0;
    bool name_lines = false; // more than one input: answers start with its name
    bool in_line = false;
    bool good = false;
    bool long_line = false;
    bool keep_whole = false; // a long line whose seeds are too many to follow
    bool refused = false;
    bool interrupted = false;
    bool out_of_memory = false;
};

int on_piece(void *user, const char *text, std::size_t length, primepairs_piece_end end)
{
    auto &w = *static_cast<When *>(user);
    if (!w.long_line) {
        w.text.append(text, length);
    }
    w.good = end != PRIMEPAIRS_PIECE_MORE;
    return 0;
}

int on_refusal(void *user, std::uint64_t /*line*/, const char *reason)
{
    auto &w = *static_cast<When *>(user);
    w.good = false;
    w.reason = reason;
    return 0;
}

// The values of a line the decoder found good: numbers and spaces.
std::vector<std::int32_t> values_of(const std::string &line)
{
    std::vector<std::int32_t> values;
    const char *p = line.data();
    const char *const end = p + line.size();
    while (p != end) {
        if (*p != '-' && (*p < '0' || *p > '9')) {
            ++p;
            continue;
        }
        const bool negative = *p == '-';
        p += negative ? 1 : 0;
        std::int64_t value = 0;
        for (; p != end && *p >= '0' && *p <= '9'; ++p) {
            value = value * 10 + (*p - '0');
        }
        values.push_back(static_cast<std::int32_t>(negative ? -value : value));
    }
    return values;
}

bool put(When &w, const char *text)
{
    return output_append(*w.out, text, std::strlen(text));
}

// Starts an answer: "LINE: WHAT", or "NAME:LINE: WHAT" for many inputs.
bool start_answer(When &w, const Line &line, const char *what)
{
    char number[32];
    (void)std::snprintf(number, sizeof number, "%" PRIu64 ": ", line.number);
    return (!w.name_lines || (put(w, w.files[line.file].c_str()) && put(w, ":"))) && put(w, number) && put(w, what);
}

bool end_answer(When &w)
{
    return output_end_line(*w.out, "\n", 1);
}

// " COUNT SEED DATE SEED DATE ...", the first seeds_listed seeds.
bool put_seeds(When &w, std::uint64_t count, const std::vector<std::uint32_t> &seeds)
{
    char field[64];
    (void)std::snprintf(field, sizeof field, " %" PRIu64, count);
    bool ok = put(w, field);
    for (std::size_t i = 0; ok && i < seeds.size() && i < seeds_listed; ++i) {
        char date[utc_date_size];
        write_utc_date(seeds[i], date);
        (void)std::snprintf(field, sizeof field, " %" PRIu32 " %s", seeds[i], date);
        ok = put(w, field);
    }
    return ok;
}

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

bool put_none(When &w)
{
    char since[utc_date_size];
    char until[utc_date_size];
    write_utc_date(w.options->since, since);
    write_utc_date(w.options->until, until);
    return put(w, "none: no seed from ") && put(w, since) && put(w, " to ") && put(w, until) &&
           put(w, " makes this line");
}

// Answers a line in order, its searches done: the chains it continues and
// the seeds that make it afresh, as "continues COUNT SEEDS", "made COUNT
// SEEDS", or both, "continues ...; made ...".
void answer(When &w, std::size_t i, const std::vector<Wanted> &wanted, const std::vector<WindowSearch> &found)
{
    const Line &line = w.batch[i];
    const std::uint64_t place = w.batch_start + i;
    if (line.file != w.chain_file) {
        w.chains.clear();
        w.chain_file = line.file;
    }
    switch (line.kind) {
    case Kind::refused:
        w.chains.clear();
        (void)(start_answer(w, line, "refused: ") && put(w, line.reason.c_str()) && end_answer(w));
        return;
    case Kind::any:
        chains_over_zeros(w, line, place);
        (void)(start_answer(w, line,
                            line.values.empty() ? "any: every seed makes an empty line"
                                                : "any: every seed makes a line of bytes 0 alone") &&
               end_answer(w));
        return;
    default:
        break;
    }
    const WindowSearch &made = *found_for(wanted, found, place, place);
    if (made.interrupted) {
        (void)(start_answer(w, line, "interrupted") && put_seeds(w, made.count, made.first) && end_answer(w));
        return;
    }
    const Continued continued = follow_chains(w, line, place, wanted, found);
    if (made.count != 0) {
        w.chains.push_back(chain_of(place, made, line.text));
    }
    bool ok = start_answer(w, line, "");
    if (continued.count != 0) {
        ok = ok && put(w, "continues") && put_seeds(w, continued.count, continued.seeds);
    }
    if (made.count != 0) {
        ok = ok && put(w, continued.count != 0 ? "; made" : "made") && put_seeds(w, made.count, made.first);
    }
    if (continued.count == 0 && made.count == 0) {
        ok = ok && put_none(w);
    }
    (void)(ok && end_answer(w));
}

// Searches the batch's lines in one pass over the window, answers them in
// order, and keeps the last few for the chains of the next batch.
void answer_batch(When &w)
{
    if (w.batch.empty()) {
        return;
    }
    const std::vector<Wanted> wanted = wanted_searches(w);
    std::vector<primepairs_search_line> lines;
    lines.reserve(wanted.size());
    for (const Wanted &search : wanted) {
        const std::vector<std::int32_t> &values =
            search.start == search.end ? w.batch[static_cast<std::size_t>(search.end - w.batch_start)].values
                                       : search.joined;
        lines.push_back({values.data(), values.size()});
    }
    const Line &first = w.batch.front();
    std::string label = w.files[first.file];
    label += ':';
    label += std::to_string(first.number);
    if (w.batch.size() > 1) {
        label += '-';
        label += std::to_string(w.batch.back().number);
    }
    const std::vector<WindowSearch> found = search_window_lines(lines, w.options->since, w.options->until,
                                                                seeds_followed, w.options->threads, label.c_str());
    w.interrupted = !found.empty() && found.front().interrupted;
    for (std::size_t i = 0; i < w.batch.size() && output_ok(*w.out); ++i) {
        answer(w, i, wanted, found);
    }
    (void)output_flush(*w.out);
    const std::size_t kept = std::min(w.batch.size(), joined_lines);
    w.tail.assign(std::make_move_iterator(w.batch.end() - static_cast<std::ptrdiff_t>(kept)),
                  std::make_move_iterator(w.batch.end()));
    w.batch_start += w.batch.size();
    w.batch.clear();
    w.batch_value_count = 0;
}

bool going_on(const When &w)
{
    return !w.interrupted && !w.out_of_memory && output_ok(*w.out);
}

// The numbers of bytes, after those carried from before: all of them at
// the line's end, and all but a last that may go on otherwise.
void take_values(When &w, const char *bytes, std::size_t size, bool ended)
{
    w.carry.append(bytes, size);
    std::size_t whole = w.carry.size();
    if (!ended) {
        const std::size_t space = w.carry.find_last_of(' ');
        whole = space == std::string::npos ? 0 : space + 1;
    }
    const std::vector<std::int32_t> more = values_of(w.carry.substr(0, whole));
    w.values.insert(w.values.end(), more.begin(), more.end());
    w.carry.erase(0, whole);
}

// The bytes of pairs of values, 0 for a pair no byte makes.
std::string bytes_of(const std::int32_t *values, std::size_t pairs)
{
    std::string bytes(pairs, '\0');
    for (std::size_t i = 0; i < pairs; ++i) {
        primepairs_pair pair{};
        if (primepairs_decode_pair(values[2 * i], values[2 * i + 1], &pair) == PRIMEPAIRS_PAIR_OK) {
            bytes[i] = static_cast<char>(pair.byte);
        }
    }
    return bytes;
}

// Holds the long line's seeds to its values read since, and lets those go.
void follow_long(When &w)
{
    const std::size_t pairs = w.values.size() / 2;
    const std::string bytes = bytes_of(w.values.data(), pairs);
    std::vector<std::int32_t> made(2 * pairs);
    std::erase_if(w.candidates, [&](When::Candidate &c) {
        primepairs_encode_random(&c.generator, bytes.data(), pairs, made.data());
        return !std::equal(made.begin(), made.end(), w.values.begin());
    });
    w.values.erase(w.values.begin(), w.values.begin() + static_cast<std::ptrdiff_t>(2 * pairs));
}

// The line read so far is long: the lines before it are answered, and its
// values so far searched with the chains it may continue.
void start_long(When &w)
{
    answer_batch(w);
    if (!going_on(w)) {
        return;
    }
    const std::size_t pairs = w.values.size() / 2;
    Line line;
    line.file = w.files.size() - 1;
    line.number = w.line + 1;
    line.values.assign(w.values.begin(), w.values.begin() + static_cast<std::ptrdiff_t>(2 * pairs));
    line.text = bytes_of(line.values.data(), pairs);
    line.pairs_shown = pairs;
    w.batch.push_back(std::move(line));
    const std::uint64_t place = w.batch_start;
    const std::vector<Wanted> wanted = wanted_searches(w);
    std::vector<primepairs_search_line> lines;
    for (const Wanted &search : wanted) {
        const std::vector<std::int32_t> &values = search.start == search.end ? w.batch[0].values : search.joined;
        lines.push_back({values.data(), values.size()});
    }
    std::string label = w.files.back() + ':' + std::to_string(w.line + 1);
    const std::vector<WindowSearch> found = search_window_lines(lines, w.options->since, w.options->until,
                                                                seeds_followed, w.options->threads, label.c_str());
    const WindowSearch &made = found.front();
    if (!made.interrupted && (made.status != PRIMEPAIRS_SEARCH_DONE || made.count > seeds_followed)) {
        // Bytes 0 alone so far, a pair no byte makes, or too many seeds to
        // follow: the line is read whole.
        w.keep_whole = true;
        w.batch.clear();
        return;
    }
    if (made.interrupted) {
        w.interrupted = true;
        (void)(start_answer(w, w.batch[0], "interrupted") && put_seeds(w, made.count, made.first) && end_answer(w) &&
               output_flush(*w.out));
        w.batch.clear();
        return;
    }
    if (w.batch[0].file != w.chain_file) {
        w.chains.clear();
        w.chain_file = w.batch[0].file;
    }
    w.candidates.clear();
    w.long_line = true;
    // The seeds of the chains it continues, and of its own, each past it.
    auto add = [&](std::uint32_t seed, std::uint64_t start, const std::string &before) {
        When::Candidate c{seed, start, {}};
        primepairs_random_seed(&c.generator, seed);
        (void)encode_from(c.generator, before);
        w.candidates.push_back(c);
    };
    for (const SubChain &chain : w.chains) {
        if (chain.generators.empty()) {
            const WindowSearch *joined = found_for(wanted, found, chain.start, place);
            for (std::size_t i = 0; joined != nullptr && i < joined->first.size(); ++i) {
                add(joined->first[i], chain.start, chain.text);
            }
            continue;
        }
        for (std::size_t i = 0; i < chain.seeds.size(); ++i) {
            When::Candidate c{chain.seeds[i], chain.start, chain.generators[i]};
            w.candidates.push_back(c);
        }
    }
    // The chains' seeds are held to the values so far as the rest are; the
    // search found the line's own.
    const std::vector<std::int32_t> so_far = w.batch[0].values;
    std::vector<When::Candidate> chained = std::move(w.candidates);
    w.candidates.clear();
    w.values.erase(w.values.begin(), w.values.begin() + static_cast<std::ptrdiff_t>(2 * pairs));
    std::vector<std::int32_t> rest = std::move(w.values);
    w.values = so_far;
    w.candidates = std::move(chained);
    follow_long(w);
    for (const std::uint32_t seed : made.first) {
        add(seed, place, "");
        (void)encode_from(w.candidates.back().generator, w.batch[0].text);
    }
    w.values = std::move(rest);
    w.batch.clear();
}

// Answers the long line at its end, from the seeds that made it all.
void end_long(When &w)
{
    follow_long(w);
    Line line;
    line.file = w.files.size() - 1;
    line.number = w.line;
    line.pairs_shown = long_values;
    const std::uint64_t place = w.batch_start;
    std::vector<SubChain> chains;
    Continued continued;
    WindowSearch made;
    for (const When::Candidate &c : w.candidates) {
        if (c.start == place) {
            ++made.count;
            made.first.push_back(c.seed);
        } else {
            continued.add(1, {c.seed});
        }
        if (chains.empty() || chains.back().start != c.start) {
            SubChain chain;
            chain.start = c.start;
            chains.push_back(std::move(chain));
        }
        ++chains.back().count;
        chains.back().seeds.push_back(c.seed);
        chains.back().generators.push_back(c.generator);
    }
    bool ok = true;
    if (!w.good) {
        w.refused = true;
        w.chains.clear();
        ok = start_answer(w, line, "refused: ") && put(w, w.reason.c_str());
    } else {
        w.chains = std::move(chains);
        ok = start_answer(w, line, "");
        if (continued.count != 0) {
            ok = ok && put(w, "continues") && put_seeds(w, continued.count, continued.seeds);
        }
        if (made.count != 0) {
            ok = ok && put(w, continued.count != 0 ? "; made" : "made") && put_seeds(w, made.count, made.first);
        }
        if (continued.count == 0 && made.count == 0) {
            ok = ok && put_none(w);
        }
    }
    (void)(ok && end_answer(w) && output_flush(*w.out));
    w.tail.push_back(std::move(line));
    w.batch_start += 1;
    w.long_line = false;
    w.candidates.clear();
    w.values.clear();
}

// Ends the line being read, by its LF or the input's end, and puts it in
// the batch.
void end_line(When &w, bool ended)
{
    ++w.line;
    w.in_line = false;
    if (!ended) {
        (void)primepairs_decoder_finish(w.decoder);
    }
    if (w.long_line) {
        end_long(w);
        return;
    }
    Line line;
    line.file = w.files.size() - 1;
    line.number = w.line;
    if (w.good) {
        line.values = std::move(w.values);
        line.text = std::move(w.text);
        line.pairs_shown =
            static_cast<std::size_t>(std::count_if(line.text.begin(), line.text.end(), [](char c) { return c != 0; }));
        line.kind = line.pairs_shown == 0 ? Kind::any : Kind::good;
    } else {
        w.refused = true;
        line.kind = Kind::refused;
        line.reason = std::move(w.reason);
    }
    w.values.clear();
    w.batch_value_count += line.values.size();
    w.batch.push_back(std::move(line));
    if (w.batch.size() >= batch_lines || w.batch_value_count >= batch_values) {
        answer_batch(w);
    }
}

// Reads bytes of a line, up to its LF where ended.
void read_bytes(When &w, const char *bytes, std::size_t size, bool ended)
{
    if (!w.in_line) {
        w.in_line = true;
        w.good = false;
        w.text.clear();
        w.values.clear();
        w.carry.clear();
        w.keep_whole = false;
    }
    (void)primepairs_decoder_feed(w.decoder, bytes, size);
    if (ended) {
        (void)primepairs_decoder_feed(w.decoder, "\n", 1);
    }
    take_values(w, bytes, size, ended);
    if (!w.long_line && !w.keep_whole && w.values.size() > long_values) {
        start_long(w);
    } else if (w.long_line && w.values.size() > long_values) {
        follow_long(w);
    }
    if (ended && going_on(w)) {
        end_line(w, true);
    }
}

// Says that there was no memory for the line being read, and stops.
void no_memory(When &w)
{
    w.batch.clear();
    w.values.clear();
    w.out_of_memory = true;
    (void)output_flush(*w.out);
    say({w.files.back().c_str(), ":", std::to_string(w.line + 1).c_str(), ": out of memory"});
}

void start(void *context, const char *shown)
{
    auto &w = *static_cast<When *>(context);
    w.files.emplace_back(shown);
    w.line = 0;
    w.in_line = false;
    primepairs_decoder_reset(w.decoder);
}

bool feed(void *context, const char *bytes, std::size_t size)
{
    auto &w = *static_cast<When *>(context);
    const char *p = bytes;
    const char *const end = bytes + size;
    try {
        while (going_on(w) && p != end) {
            const auto *lf = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (lf == nullptr) {
                read_bytes(w, p, static_cast<std::size_t>(end - p), false);
                break;
            }
            read_bytes(w, p, static_cast<std::size_t>(lf - p), true);
            p = lf + 1;
        }
        // A stream that comes slowly, as a log being written does: the
        // lines so far are answered before the program waits for more.
        if (going_on(w) && !w.batch.empty() && w.files.back() == "-" && would_wait(0)) {
            answer_batch(w);
        }
    } catch (const std::bad_alloc &) {
        no_memory(w);
    }
    return going_on(w);
}

bool finish(void *context)
{
    auto &w = *static_cast<When *>(context);
    try {
        if (w.in_line && going_on(w)) {
            take_values(w, "", 0, true);
            end_line(w, false);
        }
    } catch (const std::bad_alloc &) {
        no_memory(w);
    }
    if (w.line == 0 && going_on(w)) {
        // Nothing to search is a fault here, as an empty file is no line.
        answer_batch(w);
        (void)(output_flush(*w.out) && (say({w.files.back().c_str(), ": no lines to search"}), true));
        w.refused = true;
    }
    return going_on(w);
}

bool end_of_inputs(void *context)
{
    auto &w = *static_cast<When *>(context);
    try {
        if (going_on(w)) {
            answer_batch(w);
        }
    } catch (const std::bad_alloc &) {
        no_memory(w);
    }
    return going_on(w);
}

void abandon(void *context)
{
    auto &w = *static_cast<When *>(context);
    w.in_line = false;
    w.long_line = false;
    w.values.clear();
    primepairs_decoder_reset(w.decoder);
}

// Reads a date for --since or --until, or now, the clock's second; or
// says why not.
int take_date(const char *option, const char *argument, bool last_of_day, std::uint32_t &seconds)
{
    if (std::strcmp(argument, "now") == 0) {
        const std::time_t now = std::time(nullptr);
        seconds =
            now < 0 ? 0
                    : static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(now), UINT32_MAX));
        return -1;
    }
    switch (read_utc_date(argument, last_of_day, seconds)) {
    case DateRead::ok:
        return -1;
    case DateRead::out_of_range: {
        const std::string before = std::string("date ");
        return usage_error_about(
            before.c_str(), argument,
            (std::string(" of ") + option +
             " is outside the seconds a seed names, 1970-01-01 00:00:00 to 2106-02-07 06:28:15 UTC")
                .c_str());
    }
    default:
        return usage_error_about((std::string("invalid date for ") + option + ": ").c_str(), argument, "");
    }
}

} // namespace

int take_when_option(WhenOptions &options, WhenOption which, const char *argument)
{
    switch (which) {
    case WhenOption::since:
        options.since_text = argument;
        return take_date("--since", argument, false, options.since);
    case WhenOption::until:
        options.until_text = argument;
        return take_date("--until", argument, true, options.until);
    default:
        options.wanted = true;
        return -1;
    }
}

int check_when_options(const WhenOptions &options)
{
    if (!options.wanted && (options.since_text != nullptr || options.until_text != nullptr)) {
        say({"--since and --until narrow the search of --when, which was not given"});
        return usage_failure();
    }
    if (options.since > options.until) {
        say({"the window ends before it starts: --since=", options.since_text,
             " is after --until=", options.until_text});
        return usage_failure();
    }
    return -1;
}

int run_when(char *const names[], int count, const WhenOptions &options)
{
    When w;
    w.options = &options;
    w.name_lines = count > 1;
    w.decoder = primepairs_decoder_new_pieces(on_piece, on_refusal, &w, hold_text);
    w.out = output_open(output_size);
    if (w.decoder == nullptr || w.out == nullptr) {
        primepairs_decoder_free(w.decoder);
        output_close(w.out);
        return fail("out of memory");
    }
    watch_interrupts();
    const InputSink sink{start, feed, finish, abandon, end_of_inputs, &w, &w.refused};
    int status = run_inputs(names, count, read_size, w.out, sink);
    primepairs_decoder_free(w.decoder);
    if (w.out_of_memory) {
        status = EXIT_FAILURE;
    }
    if (w.interrupted) {
        say({"interrupted"});
        return interrupted_status;
    }
    return status;
}
