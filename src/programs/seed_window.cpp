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
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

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

struct Part {
    std::uint64_t count = 0;
    std::vector<std::uint32_t> seeds;
};

// A search on the pool's threads: part n of the window is job n, searched
// by any thread and added to the result in order, by whichever thread
// finishes it, which also shows the progress.
struct Search {
    const std::int32_t *values;
    std::size_t value_count;
    std::uint64_t first;
    std::uint64_t last;
    std::uint64_t parts;
    std::size_t keep;
    const char *label;
    std::vector<Part> slots; // a part for each slot of the pool
    std::vector<std::uint64_t> numbers;
    WindowSearch *result;
    std::chrono::steady_clock::time_point start;
    bool terminal;
    unsigned shown;
};

struct Taking {
    Part *part;
    std::size_t keep;
};

int on_seed(void *user, std::uint32_t seed)
{
    auto &t = *static_cast<Taking *>(user);
    ++t.part->count;
    if (t.part->seeds.size() < t.keep) {
        t.part->seeds.push_back(seed);
    }
    return interrupt_seen.load(std::memory_order_relaxed) ? 1 : 0;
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
    Part &part = s.slots[slot];
    part.count = 0;
    part.seeds.clear();
    Taking taking{&part, s.keep};
    (void)primepairs_find_seeds(s.values, s.value_count, static_cast<std::uint32_t>(first),
                                static_cast<std::uint32_t>(last), on_seed, &taking);
}

void show_progress(const char *label, std::uint64_t done, std::uint64_t parts, unsigned &shown);

bool add_part(void *context, unsigned slot)
{
    auto &s = *static_cast<Search *>(context);
    const Part &part = s.slots[slot];
    s.result->count += part.count;
    for (const std::uint32_t seed : part.seeds) {
        if (s.result->first.size() < s.keep) {
            s.result->first.push_back(seed);
        }
    }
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

WindowSearch search_window(const std::int32_t *values, std::size_t count, std::uint32_t first, std::uint32_t last,
                           std::size_t keep, const char *label)
{
    WindowSearch result;
    // A line with no seed to find, or none that can make it, says so at once.
    result.status = primepairs_find_seeds(values, count, 1, 0, nullptr, nullptr);
    if (result.status != PRIMEPAIRS_SEARCH_DONE || first > last) {
        return result;
    }
    const std::uint64_t parts = (std::uint64_t{last} - first) / part_seeds + 1;
    // One thread a processor, this one among them; as many as start.
    const unsigned threads = static_cast<unsigned>(std::min<std::uint64_t>(processor_count(), parts));
    Pool *pool = pool_open(threads, 2 * threads);
    searching.store(true);
    if (pool == nullptr) {
        // No memory for the threads: this one searches it all, as one part.
        Part part;
        Taking taking{&part, keep};
        (void)primepairs_find_seeds(values, count, first, last, on_seed, &taking);
        result.count = part.count;
        result.first = part.seeds;
        searching.store(false);
        result.interrupted = interrupt_seen.load();
        return result;
    }
    constexpr unsigned none_shown = 101;
    Search s{values,
             count,
             first,
             last,
             parts,
             keep,
             label,
             std::vector<Part>(pool_slots(*pool)),
             std::vector<std::uint64_t>(pool_slots(*pool)),
             &result,
             std::chrono::steady_clock::now(),
             on_terminal(),
             none_shown};
    PoolJobs jobs;
    jobs.take = take_part;
    jobs.work = search_part;
    jobs.finish = add_part;
    jobs.context = &s;
    (void)pool_run(*pool, jobs);
    pool_close(pool);
    if (s.shown != none_shown) {
        clear_progress();
    }
    searching.store(false);
    result.interrupted = interrupt_seen.load();
    return result;
}
