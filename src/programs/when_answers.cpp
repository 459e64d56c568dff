#include "when_answers.h"

#include "output.h"
#include "seed_window.h"
#include "utc_dates.h"
#include "when_chains.h"
#include "when_state.h"

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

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

bool put_none(When &w)
{
    char since[utc_date_size];
    char until[utc_date_size];
    write_utc_date(w.options->since, since);
    write_utc_date(w.options->until, until);
    return put(w, "none: no seed from ") && put(w, since) && put(w, " to ") && put(w, until) &&
           put(w, " makes this line");
}

namespace {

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

} // namespace

// Searches the batch's lines in one pass over the window, answers them in
// order, and keeps the last few for the chains of the next batch.
void answer_batch(When &w)
{
    if (w.batch.empty()) {
        return;
    }
    w.answering = true;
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
    end_batch(w);
    w.answering = false;
}
