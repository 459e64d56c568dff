#include "workers.h"

#include "options.h"
#include "platform.h"
#include "threads.h"

#include <algorithm>
#include <cstdint>

int parse_threads(const char *text, Threads &threads)
{
    std::uint64_t count = 0;
    if (!parse_number(text, most_threads, count)) {
        return usage_error_about("invalid number of threads: ", text, " (a number from 0 to 256)");
    }
    // Set for an explicit 0 too, which thread_count must tell from no option.
    threads.given = true;
    threads.count = static_cast<unsigned>(count);
    return -1;
}

int parse_piece_size(const char *text, Threads &threads)
{
    std::uint64_t size = 0;
    // Zero is refused because a piece of 0 means the program's own size.
    if (!parse_number(text, std::uint64_t{1} << 30U, size) || size == 0) {
        return usage_error_about("invalid piece size: ", text, "");
    }
    threads.piece = static_cast<std::size_t>(size);
    return -1;
}

unsigned thread_count(const Threads &threads, bool into_pipe)
{
    const unsigned processors = std::min(processor_count(), most_threads);
    if (!threads.given) {
        // A pipe's reader is a program of its own, which needs processors
        // too: half of them are left to it.
        return into_pipe ? std::max(processors / 2, 1U) : processors;
    }
    // More than one a processor could only wait for one, and hold memory
    // as it waits (docs/performance.md).
    return threads.count == 0 ? processors : std::min(threads.count, processors);
}

unsigned threads_for_inputs(unsigned threads, char *const names[], int count, std::size_t piece)
{
    static const char standard_input[] = "-";
    std::uint64_t pieces = 0;
    for (int i = 0; i < std::max(count, 1) && pieces < threads; ++i) {
        std::uint64_t bytes = 0;
        if (!bytes_to_read(count != 0 ? names[i] : standard_input, bytes)) {
            return threads;
        }
        pieces += bytes / piece + (bytes % piece != 0 ? 1 : 0);
    }
    return static_cast<unsigned>(std::clamp<std::uint64_t>(pieces, 1, std::max(threads, 1U)));
}
