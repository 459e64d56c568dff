#include "when.h"

#include "inputs.h"
#include "messages.h"
#include "options.h"
#include "output.h"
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
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// The seeds a line's answer lists; its count says how many made it.
constexpr std::size_t seeds_listed = 8;
// The seeds whose generators follow a file's lines, to tell the lines that
// continue them; with more, the lines so far are searched again whole.
constexpr std::size_t seeds_followed = 64;
// The status of a run a Ctrl-C stopped, as a shell gives it.
constexpr int interrupted_status = 130;
constexpr std::size_t read_size = std::size_t{64} * 1024;
constexpr std::size_t output_size = std::size_t{16} * 1024;

// The lines, one after another from the same generator, that the seeds
// found so far make: a file of primepairs-encode.
struct Chain {
    bool active = false;
    std::uint64_t count = 0;
    std::vector<std::uint32_t> seeds;          // the first of them
    std::vector<primepairs_random> generators; // each seed's, past the lines, when all are known
    std::vector<std::int32_t> values;          // the lines' values, while they are not
    std::string text;                          // and their bytes
};

struct When {
    const WhenOptions *options = nullptr;
    Output *out = nullptr;
    bool name_lines = false; // more than one input: answers start with its name
    const char *shown = nullptr;
    std::uint64_t line = 0;
    std::string pending; // the bytes of the line not yet ended
    primepairs_decoder *decoder = nullptr;
    // What the decoder made of the line.
    bool good = false;
    std::string text;
    std::string reason;
    Chain chain;
    bool refused = false;
    bool interrupted = false;
};

int on_text(void *user, const char *text, std::size_t length)
{
    auto &w = *static_cast<When *>(user);
    w.good = true;
    w.text.assign(text, length);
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
bool start_answer(When &w, const char *what)
{
    char number[32];
    (void)std::snprintf(number, sizeof number, "%" PRIu64 ": ", w.line);
    return (!w.name_lines || (put(w, w.shown) && put(w, ":"))) && put(w, number) && put(w, what);
}

// Ends an answer, and sends it at once: the next line's search may take
// seconds.
bool end_answer(When &w)
{
    return output_end_line(*w.out, "\n", 1) && output_flush(*w.out);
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

bool answer_seeds(When &w, const char *what, std::uint64_t count, const std::vector<std::uint32_t> &seeds)
{
    return start_answer(w, what) && put_seeds(w, count, seeds) && end_answer(w);
}

std::vector<std::int32_t> encode_from(primepairs_random &generator, const std::string &text)
{
    std::vector<std::int32_t> values(2 * text.size());
    primepairs_encode_random(&generator, text.data(), text.size(), values.data());
    return values;
}

// The chain of the seeds found, past the lines whose values and text are
// given; each seed's generator follows them when there are few enough.
void start_chain(Chain &chain, const WindowSearch &found, std::vector<std::int32_t> values, std::string text)
{
    chain.active = true;
    chain.count = found.count;
    chain.seeds = found.first;
    chain.generators.clear();
    chain.values.clear();
    chain.text.clear();
    if (found.count > seeds_followed) {
        chain.values = std::move(values);
        chain.text = std::move(text);
        return;
    }
    for (const std::uint32_t seed : chain.seeds) {
        primepairs_random generator;
        primepairs_random_seed(&generator, seed);
        (void)encode_from(generator, text);
        chain.generators.push_back(generator);
    }
}

// The chain's seeds whose generators make the line next; false when none.
bool follow_chain(Chain &chain, const std::vector<std::int32_t> &values, const std::string &text)
{
    std::vector<std::uint32_t> seeds;
    std::vector<primepairs_random> generators;
    for (std::size_t i = 0; i < chain.seeds.size(); ++i) {
        primepairs_random generator = chain.generators[i];
        if (encode_from(generator, text) == values) {
            seeds.push_back(chain.seeds[i]);
            generators.push_back(generator);
        }
    }
    if (seeds.empty()) {
        return false;
    }
    chain.count = seeds.size();
    chain.seeds = std::move(seeds);
    chain.generators = std::move(generators);
    return true;
}

WindowSearch search(When &w, const std::vector<std::int32_t> &values)
{
    std::string label = w.shown;
    label += ':' + std::to_string(w.line);
    WindowSearch found =
        search_window(values.data(), values.size(), w.options->since, w.options->until, seeds_followed, label.c_str());
    w.interrupted = found.interrupted;
    return found;
}

// Whether the line continues the chain, said if it does, or a Ctrl-C
// stopped the search, said too.  A chain whose seeds are too many to
// follow is searched again with the line after it.
bool answer_continued(When &w, const std::vector<std::int32_t> &values)
{
    Chain &chain = w.chain;
    if (!chain.active) {
        return false;
    }
    if (chain.count <= seeds_followed) {
        return follow_chain(chain, values, w.text) && answer_seeds(w, "continues", chain.count, chain.seeds);
    }
    std::vector<std::int32_t> all = chain.values;
    all.insert(all.end(), values.begin(), values.end());
    const WindowSearch found = search(w, all);
    if (found.interrupted) {
        (void)answer_seeds(w, "interrupted", found.count, found.first);
        return true;
    }
    if (found.count == 0) {
        return false;
    }
    start_chain(chain, found, std::move(all), chain.text + w.text);
    return answer_seeds(w, "continues", chain.count, chain.seeds);
}

// The answer for a line the decoder found good.  A line of bytes 0 alone
// shows no seed, but its draws are made all the same.
void answer_good(When &w, const std::string &line)
{
    const std::vector<std::int32_t> values = values_of(line);
    if (std::all_of(values.begin(), values.end(), [](std::int32_t v) { return v == 0; })) {
        if (w.chain.active) {
            if (w.chain.count <= seeds_followed) {
                for (primepairs_random &generator : w.chain.generators) {
                    (void)encode_from(generator, w.text);
                }
            } else {
                w.chain.values.insert(w.chain.values.end(), values.begin(), values.end());
                w.chain.text += w.text;
            }
        }
        (void)(start_answer(w, values.empty() ? "any: every seed makes an empty line"
                                              : "any: every seed makes a line of bytes 0 alone") &&
               end_answer(w));
        return;
    }
    if (answer_continued(w, values)) {
        return;
    }
    w.chain.active = false;
    const WindowSearch found = search(w, values);
    if (found.interrupted) {
        (void)answer_seeds(w, "interrupted", found.count, found.first);
        return;
    }
    if (found.count == 0) {
        char since[utc_date_size];
        char until[utc_date_size];
        write_utc_date(w.options->since, since);
        write_utc_date(w.options->until, until);
        (void)(start_answer(w, "none: no seed from ") && put(w, since) && put(w, " to ") && put(w, until) &&
               put(w, " makes this line") && end_answer(w));
        return;
    }
    start_chain(w.chain, found, values, w.text);
    (void)answer_seeds(w, "made", found.count, found.first);
}

// Judges a line, ended by its LF or not, and answers it.
void answer_line(When &w, bool ended)
{
    ++w.line;
    w.good = false;
    w.reason.clear();
    if (ended) {
        w.pending += '\n';
        (void)primepairs_decoder_feed(w.decoder, w.pending.data(), w.pending.size());
    } else {
        (void)primepairs_decoder_feed(w.decoder, w.pending.data(), w.pending.size());
        (void)primepairs_decoder_finish(w.decoder);
    }
    if (w.good) {
        answer_good(w, w.pending);
    } else {
        w.refused = true;
        w.chain.active = false;
        (void)(start_answer(w, "refused: ") && put(w, w.reason.c_str()) && end_answer(w));
    }
    w.pending.clear();
}

bool going_on(const When &w)
{
    return !w.interrupted && output_ok(*w.out);
}

void start(void *context, const char *shown)
{
    auto &w = *static_cast<When *>(context);
    w.shown = shown;
    w.line = 0;
    w.pending.clear();
    w.chain.active = false;
    primepairs_decoder_reset(w.decoder);
}

bool feed(void *context, const char *bytes, std::size_t size)
{
    auto &w = *static_cast<When *>(context);
    const char *p = bytes;
    const char *const end = bytes + size;
    while (going_on(w) && p != end) {
        const auto *lf = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (lf == nullptr) {
            w.pending.append(p, end);
            break;
        }
        w.pending.append(p, lf);
        answer_line(w, true);
        p = lf + 1;
    }
    return going_on(w);
}

bool finish(void *context)
{
    auto &w = *static_cast<When *>(context);
    if (!w.pending.empty() && going_on(w)) {
        answer_line(w, false);
    }
    if (w.line == 0 && going_on(w)) {
        // Nothing to search is a fault here, as an empty file is no line.
        (void)(output_flush(*w.out) && (say({w.shown, ": no lines to search"}), true));
        w.refused = true;
    }
    return going_on(w);
}

void abandon(void *context)
{
    auto &w = *static_cast<When *>(context);
    w.pending.clear();
    w.chain.active = false;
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
    w.decoder = primepairs_decoder_new(on_text, on_refusal, &w);
    w.out = output_open(output_size);
    if (w.decoder == nullptr || w.out == nullptr) {
        primepairs_decoder_free(w.decoder);
        output_close(w.out);
        return fail("out of memory");
    }
    watch_interrupts();
    const InputSink sink{start, feed, finish, abandon, nullptr, &w, &w.refused};
    const int status = run_inputs(names, count, read_size, w.out, sink);
    primepairs_decoder_free(w.decoder);
    if (w.interrupted) {
        say({"interrupted"});
        return interrupted_status;
    }
    return status;
}
