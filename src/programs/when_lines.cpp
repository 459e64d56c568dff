#include "when_lines.h"

#include "inputs.h"
#include "messages.h"
#include "output.h"
#include "seed_window.h"
#include "when_answers.h"
#include "when_chains.h"
#include "when_state.h"

#include <primepairs/decode.h>
#include <primepairs/random.h>
#include <primepairs/seeds.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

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
    keep_answered(w, std::move(line));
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

// Says that there was no memory for the line being read, and stops.  The
// lines before it are answered first, with the memory the line held, as
// far as there is memory for their search: unless it was their answers
// that found none, some of which may be out.
void no_memory(When &w)
{
    const std::string line = std::to_string(w.line + 1);
    std::vector<std::int32_t>().swap(w.values);
    std::string().swap(w.text);
    std::string().swap(w.carry);
    w.reserve.reset();
    if (!w.answering && going_on(w)) {
        try {
            answer_batch(w);
        } catch (const std::bad_alloc &) {
            // The message alone, then.
        }
    }
    w.batch.clear();
    w.out_of_memory = true;
    (void)output_flush(*w.out);
    say({w.files.back().c_str(), ":", line.c_str(), ": out of memory"});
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
    } catch (const std::bad_alloc &) {
        no_memory(w);
    }
    return going_on(w);
}

// An input that comes slowly, as a log being written does: the lines so
// far are answered before the program waits for more.
bool idle(void *context)
{
    auto &w = *static_cast<When *>(context);
    try {
        if (going_on(w) && !w.batch.empty()) {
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

} // namespace

primepairs_decoder *new_line_decoder(When &w, std::size_t hold)
{
    return primepairs_decoder_new_pieces(on_piece, on_refusal, &w, hold);
}

InputSink line_sink(When &w)
{
    InputSink sink{start, feed, finish, abandon, end_of_inputs, &w, &w.refused};
    sink.idle = idle;
    return sink;
}
