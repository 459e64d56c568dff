#include "seed_window.h"

#include "messages.h"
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
    primepairs_search_status status = PRIMEPAIRS_SEARCH_DONE;
};

struct Search {
    const std::int32_t *values;
    std::size_t value_count;
    std::uint64_t first;
    std::uint64_t last;
    std::size_t keep;
    std::vector<Part> parts;
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> done{0};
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

// Takes part after part until none is left or a Ctrl-C; returns whether it
// took one.
bool take_part(Search &s)
{
    if (interrupt_seen.load()) {
        return false;
    }
    const std::uint64_t i = s.next.fetch_add(1);
    if (i >= s.parts.size()) {
        return false;
    }
    const std::uint64_t first = s.first + i * part_seeds;
    const std::uint64_t last = std::min(s.last, first + part_seeds - 1);
    // Below the parts' count, so a size_t on every platform.
    Part &part = s.parts[static_cast<std::size_t>(i)];
    Taking taking{&part, s.keep};
    part.status = primepairs_find_seeds(s.values, s.value_count, static_cast<std::uint32_t>(first),
                                        static_cast<std::uint32_t>(last), on_seed, &taking);
    s.done.fetch_add(1);
    return true;
}

void work(void *search)
{
    while (take_part(*static_cast<Search *>(search))) {
    }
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
    Search s{values, count, first, last, keep, {}, {}, {}};
    s.parts.resize(static_cast<std::size_t>((std::uint64_t{last} - first) / part_seeds + 1));
    searching.store(true);
    // One thread a processor, this one among them; as many as start.
    std::vector<Thread *> threads;
    const unsigned cores = processor_count();
    for (unsigned i = 1; i < cores && i < s.parts.size(); ++i) {
        if (Thread *thread = thread_start(work, &s); thread != nullptr) {
            threads.push_back(thread);
        }
    }
    // This thread searches too, and between its parts shows the progress.
    const auto start = std::chrono::steady_clock::now();
    const bool terminal = on_terminal();
    constexpr unsigned none_shown = 101;
    unsigned shown = none_shown;
    while (take_part(s)) {
        if (terminal && std::chrono::steady_clock::now() - start > std::chrono::seconds(1)) {
            show_progress(label, s.done.load(), s.parts.size(), shown);
        }
    }
    for (Thread *thread : threads) {
        thread_join(thread);
    }
    if (shown != none_shown) {
        clear_progress();
    }
    searching.store(false);
    result.interrupted = interrupt_seen.load();
    for (const Part &part : s.parts) {
        result.count += part.count;
        for (const std::uint32_t seed : part.seeds) {
            if (result.first.size() < keep) {
                result.first.push_back(seed);
            }
        }
    }
    return result;
}
