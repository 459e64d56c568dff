// The seeds of a window that make a line, searched on every core: the
// window split into parts that threads take in turn, progress shown on a
// terminal for a search of more than a second, and the first Ctrl-C taken
// as a stop, with the seeds found so far.
#ifndef PRIMEPAIRS_SEED_WINDOW_H
#define PRIMEPAIRS_SEED_WINDOW_H

#include <primepairs/seeds.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct WindowSearch {
    primepairs_search_status status = PRIMEPAIRS_SEARCH_DONE; // DONE after an interrupted search too
    std::uint64_t count = 0;                                  // the seeds found
    std::vector<std::uint32_t> first;                         // the first of them, up to the number kept
    bool interrupted = false;                                 // a Ctrl-C stopped it
};

// Searches first to last for the seeds that make the values, keeping the
// first keep of them in order, on threads threads (0: one a processor);
// what tells the line being searched in the progress (on standard error,
// where it is a terminal) is label.
WindowSearch search_window(const std::int32_t *values, std::size_t count, std::uint32_t first, std::uint32_t last,
                           std::size_t keep, unsigned threads, const char *label);

// The same for many lines in one pass over the window: a search for each.
// Memory is the lines' and each thread's work for them
// (primepairs_search_lines_work), so callers give a batch of a size they
// choose.
std::vector<WindowSearch> search_window_lines(const std::vector<primepairs_search_line> &lines, std::uint32_t first,
                                              std::uint32_t last, std::size_t keep, unsigned threads,
                                              const char *label);

// From here on, a Ctrl-C during a search stops it (and a second one the
// program); at any other time it ends the program at once, as it would.
void watch_interrupts();

#endif
