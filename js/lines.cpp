// The seed search of a text whose lines may be separate runs, for the
// JavaScript side: each line is answered as primepairs-decode --when
// answers it, with the same chains of the lines before it (when_chains,
// the program's own) and the seeds that make it afresh, its batch's lines
// searched in one pass over the window.  The JavaScript side gives it the
// lines one by one, searches each batch a part at a time (between which it
// yields to its event loop), and reads the batch's answers.
#include "seed_window.h"
#include "when.h"
#include "when_chains.h"
#include "when_state.h"

#include <primepairs/decode.h>
#include <primepairs/seeds.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#define EXPORTED(name) __attribute__((export_name(#name)))

namespace {

// The most of a line's text the decoder holds before giving it in pieces.
constexpr std::size_t line_hold = std::size_t{64} * 1024;

// A line's answer: the seeds that make it afresh and those of the chains
// it continues, each counted and the first of them, or why it is refused.
struct Answer {
    Kind kind = Kind::good;
    double made_count = 0;
    std::vector<std::uint32_t> made;
    double continued_count = 0;
    std::vector<std::uint32_t> continued;
    std::string reason;
};

struct LinesSearch {
    WhenOptions options;
    When w;
    std::size_t listed = 0; // the seeds an answer gives
    std::size_t kept = 0;   // the seeds a search keeps, for the chains too
    primepairs_decoder *decoder = nullptr;
    // The line being read: its bytes, and what the decoder made of it.
    std::string input;
    std::string text;
    std::string reason;
    bool good = false;
    // The batch's searches, and what they found so far.
    std::vector<Wanted> wanted;
    std::vector<primepairs_search_line> lines;
    std::vector<std::uint64_t> work;
    std::vector<WindowSearch> found;
    std::vector<Answer> answers;
};

int on_piece(void *user, const char *text, std::size_t length, primepairs_piece_end end)
{
    auto &s = *static_cast<LinesSearch *>(user);
    s.text.append(text, length);
    s.good = end != PRIMEPAIRS_PIECE_MORE;
    return 0;
}

int on_refusal(void *user, std::uint64_t /*line*/, const char *reason)
{
    auto &s = *static_cast<LinesSearch *>(user);
    s.good = false;
    s.reason = reason;
    return 0;
}

// The values of a line the decoder found good: numbers, and what parts them.
std::vector<std::int32_t> values_of(const std::string &line)
{
    std::vector<std::int32_t> values;
    for (std::size_t at = 0; at < line.size();) {
        const bool negative = line[at] == '-';
        const std::size_t digits = at + (negative ? 1 : 0);
        if (digits >= line.size() || line[digits] < '0' || line[digits] > '9') {
            ++at;
            continue;
        }
        std::int64_t value = 0;
        for (at = digits; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
            value = value * 10 + (line[at] - '0');
        }
        values.push_back(static_cast<std::int32_t>(negative ? -value : value));
    }
    return values;
}

int on_seed(void *user, std::size_t line, std::uint32_t seed)
{
    auto &s = *static_cast<LinesSearch *>(user);
    WindowSearch &found = s.found[line];
    ++found.count;
    if (found.first.size() < s.kept) {
        found.first.push_back(seed);
    }
    return 0;
}

int on_one_seed(void *user, std::uint32_t seed)
{
    return on_seed(user, 0, seed);
}

std::vector<std::uint32_t> first_of(const std::vector<std::uint32_t> &seeds, std::size_t listed)
{
    return {seeds.begin(), seeds.begin() + static_cast<std::ptrdiff_t>(std::min(seeds.size(), listed))};
}

// Answers a line, its batch searched: the chains it continues and the
// seeds that make it afresh, which the lines after it may continue.
Answer answer(LinesSearch &s, std::size_t i)
{
    When &w = s.w;
    const Line &line = w.batch[i];
    const std::uint64_t place = w.batch_start + i;
    Answer a;
    a.kind = line.kind;
    switch (line.kind) {
    case Kind::refused:
        w.chains.clear();
        a.reason = line.reason;
        return a;
    case Kind::any:
        chains_over_zeros(w, line, place);
        return a;
    default:
        break;
    }
    const WindowSearch &made = *found_for(s.wanted, s.found, place, place);
    const Continued continued = follow_chains(w, line, place, s.wanted, s.found);
    if (made.count != 0) {
        w.chains.push_back(chain_of(place, made, line.text));
    }
    a.made_count = static_cast<double>(made.count);
    a.made = first_of(made.first, s.listed);
    a.continued_count = static_cast<double>(continued.count);
    a.continued = first_of(continued.seeds, s.listed);
    return a;
}

LinesSearch &state(void *search)
{
    return *static_cast<LinesSearch *>(search);
}

} // namespace

extern "C" {

// A search of the window since to until that gives each line's first
// listed seeds; a null pointer when there is no memory.
EXPORTED(lines_new) void *lines_new(std::uint32_t since, std::uint32_t until, std::size_t listed)
{
    auto *s = new (std::nothrow) LinesSearch;
    if (s == nullptr) {
        return nullptr;
    }
    s->decoder = primepairs_decoder_new_pieces(on_piece, on_refusal, s, line_hold);
    if (s->decoder == nullptr) {
        delete s;
        return nullptr;
    }
    s->options.wanted = true;
    s->options.since = since;
    s->options.until = until;
    s->w.options = &s->options;
    s->listed = listed;
    s->kept = std::max(listed, seeds_followed);
    return s;
}

EXPORTED(lines_free) void lines_free(void *search)
{
    if (search != nullptr) {
        primepairs_decoder_free(state(search).decoder);
        delete &state(search);
    }
}

// Room for the size bytes of the next line, which the JavaScript side
// writes there.
EXPORTED(lines_room) char *lines_room(void *search, std::size_t size)
{
    state(search).input.resize(size);
    return state(search).input.data();
}

// Reads the line in the room, ended by an LF where ended, or the text's
// last; returns 1 when the batch is full and should be searched now.
EXPORTED(lines_add) int lines_add(void *search, int ended)
{
    LinesSearch &s = state(search);
    When &w = s.w;
    s.good = false;
    s.text.clear();
    s.reason.clear();
    (void)primepairs_decoder_feed(s.decoder, s.input.data(), s.input.size());
    if (ended != 0) {
        (void)primepairs_decoder_feed(s.decoder, "\n", 1);
    } else {
        (void)primepairs_decoder_finish(s.decoder);
    }
    Line line;
    line.number = ++w.line;
    if (s.good) {
        line.values = values_of(s.input);
        line.text = std::move(s.text);
        line.pairs_shown =
            static_cast<std::size_t>(std::count_if(line.text.begin(), line.text.end(), [](char c) { return c != 0; }));
        line.kind = line.pairs_shown == 0 ? Kind::any : Kind::good;
    } else {
        line.kind = Kind::refused;
        line.reason = std::move(s.reason);
    }
    w.batch_value_count += line.values.size();
    w.batch.push_back(std::move(line));
    return w.batch.size() >= batch_lines || w.batch_value_count >= batch_values ? 1 : 0;
}

// The batch's searches, each line's and each line's joined with the lines
// before it that a chain of too many seeds may span, read for a pass over
// the window; returns 1 when any of them is to be searched.
EXPORTED(lines_start) int lines_start(void *search)
{
    LinesSearch &s = state(search);
    const When &w = s.w;
    s.wanted = wanted_searches(w);
    s.lines.clear();
    for (const Wanted &one : s.wanted) {
        const std::vector<std::int32_t> &values =
            one.start == one.end ? w.batch[static_cast<std::size_t>(one.end - w.batch_start)].values : one.joined;
        s.lines.push_back({values.data(), values.size()});
    }
    std::vector<primepairs_search_status> statuses(s.lines.size());
    s.work.assign(primepairs_search_lines_work(s.lines.size()) / sizeof(std::uint64_t) + 1, 0);
    primepairs_search_lines_read(s.lines.data(), s.lines.size(), statuses.data(), s.work.data());
    s.found.assign(s.lines.size(), WindowSearch{});
    bool any = false;
    for (std::size_t l = 0; l < statuses.size(); ++l) {
        s.found[l].status = statuses[l];
        any = any || statuses[l] == PRIMEPAIRS_SEARCH_DONE;
    }
    return any ? 1 : 0;
}

// Searches the seeds first to last, a part of the window, for each of the
// batch's searches.
EXPORTED(lines_search) void lines_search(void *search, std::uint32_t first, std::uint32_t last)
{
    LinesSearch &s = state(search);
    if (s.lines.size() == 1) {
        (void)primepairs_find_seeds(s.lines[0].values, s.lines[0].count, first, last, on_one_seed, &s);
        return;
    }
    (void)primepairs_find_seeds_lines(s.work.data(), first, last, on_seed, &s);
}

// Answers the batch's lines in order, the window searched, and keeps its
// last lines for the next batch's chains; returns how many were answered.
EXPORTED(lines_answer) std::size_t lines_answer(void *search)
{
    LinesSearch &s = state(search);
    When &w = s.w;
    s.answers.clear();
    for (std::size_t i = 0; i < w.batch.size(); ++i) {
        s.answers.push_back(answer(s, i));
    }
    end_batch(w);
    s.wanted.clear();
    s.lines.clear();
    s.found.clear();
    return s.answers.size();
}

// Answer i of the batch: 0 for a good line, 1 for one that shows no
// primes, 2 for a refused one.
EXPORTED(answer_kind) int answer_kind(void *search, std::size_t i)
{
    return static_cast<int>(state(search).answers[i].kind);
}

// The seeds that make it afresh (made 1) or that continue the lines
// before it (made 0): how many, and the first of them.
EXPORTED(answer_count) double answer_count(void *search, std::size_t i, int made)
{
    const Answer &a = state(search).answers[i];
    return made != 0 ? a.made_count : a.continued_count;
}
EXPORTED(answer_seeds) const std::uint32_t *answer_seeds(void *search, std::size_t i, int made)
{
    const Answer &a = state(search).answers[i];
    return made != 0 ? a.made.data() : a.continued.data();
}
EXPORTED(answer_seeds_size) std::size_t answer_seeds_size(void *search, std::size_t i, int made)
{
    const Answer &a = state(search).answers[i];
    return made != 0 ? a.made.size() : a.continued.size();
}

// Why a refused line is no value line.
EXPORTED(answer_reason) const char *answer_reason(void *search, std::size_t i)
{
    return state(search).answers[i].reason.c_str();
}
}
