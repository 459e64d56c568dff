#include "seed_window.h"

#include "messages.h"
#include "pool.h"
#include "threads.h"

#include <primepairs/seeds.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr unsigned none_shown = 101;

// Seeds a part: about 25 ms of one core with AVX-512, so that a Ctrl-C
// and the progress are answered quickly, and the parts' overhead small.
constexpr std::uint64_t part_seeds = std::uint64_t{1} << 22;

std::atomic<bool> searching{false};
std::atomic<bool> interrupt_seen{false};

extern "C" void on_interrupt(int signal_number)
{
    // The second Ctrl-C ends the program, as would one outside a search.
    (void)std::signal(signal_number, SIG_DFL);
    if (searching.load()) {
        interrupt_seen.store(true);
    } else {
        (void)std::raise(signal_number);
    }
}

bool on_terminal()
{
#if defined(_WIN32)
    return _isatty(2) != 0;
#else
    return isatty(2) != 0;
#endif
}

// What a part found: for each line, the seeds counted and the first of
// them kept, as line and seed, in the order found.
struct Part {
    std::vector<std::uint64_t> counts;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> kept;
};

// A search on the pool's threads: part n of the window is job n, searched
// by any thread and added to the result in order, by whichever thread
// finishes it, which also shows the progress.
struct Search {
    const std::vector<primepairs_search_line> *lines;
    const void *work; // the lines read for the search, shared by the threads
    std::uint64_t first;
    std::uint64_t last;
    std::uint64_t parts;
    std::size_t keep;
    const char *label;
    std::vector<Part> slots; // a part for each slot of the pool
    std::vector<std::uint64_t> numbers;
    std::vector<WindowSearch> *result;
    std::chrono::steady_clock::time_point start;
    bool terminal;
    unsigned shown;
};

struct Taking {
    Part *part;
    std::size_t keep;
};

void take_seed(Taking &t, std::size_t line, std::uint32_t seed)
{
    if (t.part->counts[line]++ < t.keep) {
        t.part->kept.emplace_back(static_cast<std::uint32_t>(line), seed);
    }
}

int on_seed(void *user, std::uint32_t seed)
{
    take_seed(*static_cast<Taking *>(user), 0, seed);
    return interrupt_seen.load(std::memory_order_relaxed) ? 1 : 0;
}

int on_line_seed(void *user, std::size_t line, std::uint32_t seed)
{
    take_seed(*static_cast<Taking *>(user), line, seed);
    return interrupt_seen.load(std::memory_order_relaxed) ? 1 : 0;
}

// Searches first to last into part: one line as a search of its own, many
// in one pass.
void search_into(const std::vector<primepairs_search_line> &lines, const void *work, std::uint32_t first,
                 std::uint32_t last, std::size_t keep, Part &part)
{
    part.counts.assign(lines.size(), 0);
    part.kept.clear();
    Taking taking{&part, keep};
    if (lines.size() == 1) {
        (void)primepairs_find_seeds(lines[0].values, lines[0].count, first, last, on_seed, &taking);
        return;
    }
    (void)primepairs_find_seeds_lines(work, first, last, on_line_seed, &taking);
}

void add_part(const Part &part, std::size_t keep, std::vector<WindowSearch> &result)
{
    for (std::size_t l = 0; l < result.size(); ++l) {
        result[l].count += part.counts[l];
    }
    for (const auto &[line, seed] : part.kept) {
        if (result[line].first.size() < keep) {
            result[line].first.push_back(seed);
        }
    }
}

// The next part, until none is left or a Ctrl-C.
bool take_part(void *context, unsigned slot, std::uint64_t number)
{
    auto &s = *static_cast<Search *>(context);
    s.numbers[slot] = number;
    return number < s.parts && !interrupt_seen.load();
}

void search_part(void *context, unsigned slot)
{
    auto &s = *static_cast<Search *>(context);
    const std::uint64_t first = s.first + s.numbers[slot] * part_seeds;
    const std::uint64_t last = std::min(s.last, first + part_seeds - 1);
    search_into(*s.lines, s.work, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last), s.keep,
                s.slots[slot]);
}

void show_progress(const char *label, std::uint64_t done, std::uint64_t parts, unsigned &shown);

bool finish_part(void *context, unsigned slot)
{
    auto &s = *static_cast<Search *>(context);
    add_part(s.slots[slot], s.keep, *s.result);
    if (s.terminal && std::chrono::steady_clock::now() - s.start > std::chrono::seconds(1)) {
        show_progress(s.label, s.numbers[slot] + 1, s.parts, s.shown);
    }
    return true;
}

// The progress line, redrawn in place when its figure changes.
void show_progress(const char *label, std::uint64_t done, std::uint64_t parts, unsigned &shown)
{
    const auto percent = static_cast<unsigned>(done * 100 / parts);
    if (percent == shown) {
        return;
    }
    shown = percent;
    (void)std::fprintf(stderr, "\r%s: %s: searching, %3u%%", program_name(), label, percent);
    (void)std::fflush(stderr);
}

void clear_progress()
{
    (void)std::fprintf(stderr, "\r%*s\r", 60, "");
    (void)std::fflush(stderr);
}

} // namespace

void watch_interrupts()
{
    // A Ctrl-C that whoever started the program ignores stays ignored.
    if (std::signal(SIGINT, on_interrupt) == SIG_IGN) {
        (void)std::signal(SIGINT, SIG_IGN);
    }
}

std::vector<WindowSearch> search_window_lines(const std::vector<primepairs_search_line> &lines, std::uint32_t first,
                                              std::uint32_t last, std::size_t keep, unsigned threads, const char *label)
{
    std::vector<WindowSearch> result(lines.size());
    // A line with no seed to find, or none that can make it, says so at once.
    std::vector<primepairs_search_status> statuses(lines.size());
    std::vector<std::uint64_t> work(primepairs_search_lines_work(lines.size()) / sizeof(std::uint64_t) + 1);
    primepairs_search_lines_read(lines.data(), lines.size(), statuses.data(), work.data());
    bool any = false;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        result[l].status = statuses[l];
        any = any || statuses[l] == PRIMEPAIRS_SEARCH_DONE;
    }
    if (!any || first > last) {
        return result;
    }
    const std::uint64_t parts = (std::uint64_t{last} - first) / part_seeds + 1;
    // One thread a processor, this one among them, or as many as asked,
    // one a processor at most; as many as start.
    const unsigned processors = processor_count();
    const unsigned wanted = threads == 0 ? processors : std::min(threads, processors);
    const auto count = static_cast<unsigned>(std::min<std::uint64_t>(wanted, parts));
    Pool *pool = count > 1 ? pool_open(count, 2 * count) : nullptr;
    searching.store(true);
    const unsigned slots = pool != nullptr ? pool_slots(*pool) : 1;
    Search s{&lines,
             work.data(),
             first,
             last,
             parts,
             keep,
             label,
             std::vector<Part>(slots),
             std::vector<std::uint64_t>(slots),
             &result,
             std::chrono::steady_clock::now(),
             on_terminal(),
             none_shown};
    if (pool == nullptr) {
        // One thread, or no memory for more: this one searches it all, a
        // part at a time, so that progress and a Ctrl-C are heard.
        for (std::uint64_t n = 0; take_part(&s, 0, n); ++n) {
            search_part(&s, 0);
            (void)finish_part(&s, 0);
        }
    } else {
        PoolJobs jobs;
        jobs.take = take_part;
        jobs.work = search_part;
        jobs.finish = finish_part;
        jobs.context = &s;
        (void)pool_run(*pool, jobs);
        pool_close(pool);
    }
    if (s.shown != none_shown) {
        clear_progress();
    }
    searching.store(false);
    const bool interrupted = interrupt_seen.load();
    for (WindowSearch &r : result) {
        r.interrupted = interrupted;
    }
    return result;
}

WindowSearch search_window(const std::int32_t *values, std::size_t count, std::uint32_t first, std::uint32_t last,
                           std::size_t keep, unsigned threads, const char *label)
{
    return search_window_lines({{values, count}}, first, last, keep, threads, label).front();
}
