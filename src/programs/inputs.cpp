#include "inputs.h"

#include "messages.h"
#include "platform.h"
#include "quoting.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

enum class InputResult {
    read,       // read to its end
    unreadable, // could not be opened, read or closed; said so
    stop,       // the sink stopped the program, or output could not be written
};

// Says why an input could not be read, after the whole lines before it.
InputResult unreadable(Output &out, const char *shown, int error)
{
    (void)output_flush(out);
    (void)fail(shown, std::strerror(error));
    return InputResult::unreadable;
}

// What ended an input's reading loop.
struct Reading {
    int error = 0;        // the errno of a failed read, or 0
    bool stopped = false; // the sink or the output stopped the program
};

// Reads fd to its end, every byte through sink's feed, buffer's size at a
// time at most.
Reading read_serially(int fd, char *buffer, std::size_t size, Output &out, const InputSink &sink)
{
    for (;;) {
        // Whatever is done goes out before the program waits for more.
        if ((sink.idle != nullptr || output_has_lines(out)) && would_wait(fd)) {
            if ((sink.idle != nullptr && !sink.idle(sink.context)) || (output_has_lines(out) && !output_flush(out))) {
                return {0, true};
            }
        }
        errno = 0;
        const long got = read_some(fd, buffer, size);
        if (got < 0) {
            return {errno != 0 ? errno : EIO, false};
        }
        if (got == 0) {
            return {0, !sink.finish(sink.context)};
        }
        if (!sink.feed(sink.context, buffer, static_cast<std::size_t>(got))) {
            return {0, true};
        }
    }
}

// What a job read at offsets leaves for its finish, in its slot.
struct SlotRead {
    int error = 0;                        // a read failed: the input ends after the jobs before
    std::uint64_t long_from = UINT64_MAX; // a long line starts here, to go through feed
};

// An input read by the pool's threads: at offsets, or in turn.
struct PieceReader {
    int fd;
    Output &out;
    const InputSink &sink;
    SlotRead *slots;
    std::uint64_t base = 0;        // where reading at offsets began
    const char *carried = nullptr; // read in turn: bytes past the last job's, in its slot
    std::size_t carried_size = 0;
    Reading reading;
};

// Reads size bytes at offset, or up to the end: a count, or -1 with errno set.
long read_full(int fd, char *buffer, std::size_t size, std::uint64_t offset)
{
    std::size_t have = 0;
    while (have < size) {
        errno = 0;
        const long got = read_at(fd, buffer + have, size - have, offset + have);
        if (got < 0) {
            if (errno == 0) {
                errno = EIO;
            }
            return -1;
        }
        if (got == 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    return static_cast<long>(have);
}

const char *find_lf(const char *bytes, std::size_t size)
{
    return static_cast<const char *>(std::memchr(bytes, '\n', size));
}

// Where the whole lines of a job read at offsets end: past the LF that ends
// the line the piece ends in, read on for; its size when that line runs to
// the input's end; 0 when it is longer than the room past the piece.
// buffer holds have bytes, of which the piece's end at piece_end.
std::size_t whole_lines_end(PieceReader &r, char *buffer, std::size_t &have, std::size_t piece_end,
                            std::uint64_t offset, std::size_t room)
{
    if (have < piece_end) {
        return have; // the input ends within the piece
    }
    std::size_t searched = piece_end - 1;
    for (std::size_t step = 4096;; step *= 2) {
        if (const char *lf = find_lf(buffer + searched, have - searched); lf != nullptr) {
            return static_cast<std::size_t>(lf - buffer) + 1;
        }
        searched = have;
        const std::size_t want = std::min(step, room - have);
        if (want == 0) {
            return 0;
        }
        const long got = read_full(r.fd, buffer + have, want, offset + have);
        if (got < 0) {
            return SIZE_MAX;
        }
        have += static_cast<std::size_t>(got);
        if (static_cast<std::size_t>(got) < want) {
            if (const char *lf = find_lf(buffer + searched, have - searched); lf != nullptr) {
                return static_cast<std::size_t>(lf - buffer) + 1;
            }
            return have;
        }
    }
}

// Takes job number of an input read at offsets: its piece's bytes, or for
// whole lines the lines that start in it.
bool take_at(void *context, unsigned slot, std::uint64_t number)
{
    auto &r = *static_cast<PieceReader *>(context);
    const InputSink &sink = r.sink;
    SlotRead &read = r.slots[slot];
    read = SlotRead{};
    char *const buffer = sink.buffer(sink.context, slot);
    // For whole lines, the byte before the piece too: whether a line starts there.
    const std::size_t lead = sink.whole_lines && number != 0 ? 1 : 0;
    const std::uint64_t offset = r.base + number * sink.piece - lead;
    const long got = read_full(r.fd, buffer, sink.piece + lead, offset);
    if (got < 0) {
        read.error = errno;
        sink.job(sink.context, slot, number, 0, 0);
        return true;
    }
    auto have = static_cast<std::size_t>(got);
    if (have <= lead) {
        return false;
    }
    if (!sink.whole_lines) {
        sink.job(sink.context, slot, number, 0, have);
        return true;
    }
    const std::size_t piece_end = lead + sink.piece;
    std::size_t first = 0;
    if (lead != 0) {
        const char *lf = find_lf(buffer, std::min(have, piece_end) - 1);
        if (lf == nullptr) {
            sink.job(sink.context, slot, number, 0, 0); // within a line that starts before
            return true;
        }
        first = static_cast<std::size_t>(lf - buffer) + 1;
    }
    std::size_t end = whole_lines_end(r, buffer, have, piece_end, offset, 2 * sink.piece + 1);
    if (end == SIZE_MAX) {
        read.error = errno;
        sink.job(sink.context, slot, number, 0, 0);
        return true;
    }
    if (end == 0) {
        // Its last line is too long for the job: it goes through feed.
        end = first;
        for (std::size_t i = piece_end - 1; i > first; --i) {
            if (buffer[i - 1] == '\n') {
                end = i;
                break;
            }
        }
        read.long_from = offset + end;
    }
    sink.job(sink.context, slot, number, first, end - first);
    return true;
}

// Feeds a line too long for a job through sink, from its start to its LF or
// the input's end, with the slot's buffer for its reads.
bool feed_long_line(PieceReader &r, unsigned slot, std::uint64_t from)
{
    const InputSink &sink = r.sink;
    char *const buffer = sink.buffer(sink.context, slot);
    for (;;) {
        const long got = read_full(r.fd, buffer, sink.piece, from);
        if (got < 0) {
            r.reading.error = errno;
            return false;
        }
        const auto size = static_cast<std::size_t>(got);
        const char *lf = find_lf(buffer, size);
        const std::size_t fed = lf != nullptr ? static_cast<std::size_t>(lf - buffer) + 1 : size;
        if (fed != 0 && !sink.feed(sink.context, buffer, fed)) {
            r.reading.stopped = true;
            return false;
        }
        if (lf != nullptr || size < sink.piece) {
            return true;
        }
        from += size;
    }
}

bool finish_at(void *context, unsigned slot)
{
    auto &r = *static_cast<PieceReader *>(context);
    if (!r.sink.finish_job(r.sink.context, slot)) {
        r.reading.stopped = true;
        return false;
    }
    const SlotRead &read = r.slots[slot];
    if (read.error != 0) {
        r.reading.error = read.error;
        return false;
    }
    return read.long_from == UINT64_MAX || feed_long_line(r, slot, read.long_from);
}

// Feeds bytes of a job through sink, after every job taken before it.
bool feed_here(Pool &pool, std::uint64_t number, const char *bytes, std::size_t &have, const InputSink &sink)
{
    if (!pool_drain(pool, number)) {
        return false;
    }
    const bool fed = have == 0 || sink.feed(sink.context, bytes, have);
    have = 0;
    return fed;
}

// Takes job number of an input read in turn: the next piece, cut as split
// says, or what came before the input would make the program wait, fed
// here.  False at the input's end, or to stop, with what ended the reading
// said in the reader.
bool take_in_turn(void *context, unsigned slot, std::uint64_t number)
{
    auto &r = *static_cast<PieceReader *>(context);
    const InputSink &sink = r.sink;
    Pool &pool = *sink.pool;
    char *const buffer = sink.buffer(sink.context, slot);
    // Bytes of the piece read: first those the last take carried over.
    std::size_t have = r.carried_size;
    if (have != 0) {
        std::memmove(buffer, r.carried, have);
    }
    for (;;) {
        if (would_wait(r.fd)) {
            // Input is slow: what came is answered before the program waits.
            if (!feed_here(pool, number, buffer, have, sink) || (output_has_lines(r.out) && !output_flush(r.out))) {
                r.reading = {0, true};
                return false;
            }
        }
        errno = 0;
        const long got = read_some(r.fd, buffer + have, sink.piece - have);
        if (got <= 0) {
            const int error = got < 0 ? (errno != 0 ? errno : EIO) : 0;
            const bool fed = feed_here(pool, number, buffer, have, sink);
            r.reading = {error, !fed};
            return false;
        }
        have += static_cast<std::size_t>(got);
        if (have < sink.piece) {
            continue;
        }
        std::size_t job_size = have;
        const std::size_t first = sink.split != nullptr ? sink.split(sink.context, buffer, have, &job_size) : 0;
        std::size_t fed = first;
        if (first != 0 && !feed_here(pool, number, buffer, fed, sink)) {
            r.reading = {0, true};
            return false;
        }
        if (job_size == 0) {
            std::memmove(buffer, buffer + first, have - first);
            have -= first;
            continue;
        }
        sink.job(sink.context, slot, number, first, job_size);
        r.carried = buffer + first + job_size;
        r.carried_size = have - first - job_size;
        return true;
    }
}

bool finish_in_turn(void *context, unsigned slot)
{
    auto &r = *static_cast<PieceReader *>(context);
    return r.sink.finish_job(r.sink.context, slot);
}

void work_relay(void *context, unsigned slot)
{
    const InputSink &sink = static_cast<PieceReader *>(context)->sink;
    sink.work(sink.context, slot);
}

void step_relay(void *context, unsigned slot)
{
    const InputSink &sink = static_cast<PieceReader *>(context)->sink;
    sink.step(sink.context, slot);
}

// Reads fd to its end in pieces that the pool's threads take: at offsets
// where it is a file, in turn otherwise.
Reading read_in_pieces(int fd, Output &out, const InputSink &sink, SlotRead *slots)
{
    PieceReader reader{fd, out, sink, slots, 0, nullptr, 0, {}};
    const bool at_offsets = reads_at_offsets(fd, reader.base);
    PoolJobs jobs;
    jobs.take = at_offsets ? take_at : take_in_turn;
    jobs.finish = at_offsets ? finish_at : finish_in_turn;
    jobs.work = work_relay;
    jobs.step = sink.step != nullptr ? step_relay : nullptr;
    jobs.context = &reader;
    jobs.in_turn = !at_offsets;
    const bool went_on = pool_run(*sink.pool, jobs);
    if (!went_on && !reader.reading.stopped && reader.reading.error == 0) {
        reader.reading.stopped = true;
    }
    if (at_offsets && !reader.reading.stopped) {
        seek_to_end(fd);
    }
    if (!reader.reading.stopped && reader.reading.error == 0 && !sink.finish(sink.context)) {
        reader.reading.stopped = true;
    }
    return reader.reading;
}

// Reads one input to its end through sink, with buffer for its reads.
InputResult read_input(const char *name, const char *shown, char *buffer, std::size_t size, Output &out,
                       const InputSink &sink, SlotRead *slots)
{
    const bool is_stdin = std::strcmp(name, "-") == 0;
    errno = 0;
    const int fd = is_stdin ? 0 : open_input(name);
    if (fd < 0) {
        return unreadable(out, shown, errno != 0 ? errno : ENOENT);
    }
    // As cat refuses it: the output would grow as fast as it is read.
    if (is_standard_output(fd)) {
        if (!is_stdin) {
            (void)close_input(fd);
        }
        (void)output_flush(out);
        (void)fail(shown, "input file is output file");
        return InputResult::unreadable;
    }
    const Reading reading =
        sink.pool != nullptr ? read_in_pieces(fd, out, sink, slots) : read_serially(fd, buffer, size, out, sink);
    int error = reading.error;
    // A later "-" reads on from here, as cat does: standard input stays open.
    errno = 0;
    if (!is_stdin && close_input(fd) != 0 && error == 0 && !reading.stopped) {
        error = errno != 0 ? errno : EIO;
    }
    if (reading.stopped) {
        return InputResult::stop;
    }
    if (error != 0) {
        sink.abandon(sink.context);
        return unreadable(out, shown, error);
    }
    return InputResult::read;
}

// Reads every input; false when one failed or the program stopped.
bool read_inputs(char *const names[], int count, std::size_t read_size, Output &out, const InputSink &sink)
{
    const bool threads = sink.pool != nullptr;
    char *buffer = threads ? nullptr : static_cast<char *>(std::malloc(read_size));
    auto *slots = threads ? static_cast<SlotRead *>(std::calloc(pool_slots(*sink.pool), sizeof(SlotRead))) : nullptr;
    if (threads ? slots == nullptr : buffer == nullptr) {
        (void)fail("out of memory");
        return false;
    }
    static char standard_input[] = "-";
    static char *const only_standard_input[] = {standard_input};
    if (count == 0) {
        names = only_standard_input;
        count = 1;
    }
    bool failed = false;
    InputResult result = InputResult::read;
    for (int i = 0; i < count && result != InputResult::stop; ++i) {
        char *shown = shown_name(names[i]);
        const char *name = shown != nullptr ? shown : names[i];
        sink.start(sink.context, name);
        result = read_input(names[i], name, buffer, read_size, out, sink, slots);
        std::free(shown);
        failed = failed || result != InputResult::read;
    }
    std::free(buffer);
    std::free(slots);
    if (result != InputResult::stop) {
        failed = (sink.end != nullptr && !sink.end(sink.context)) || failed;
        (void)output_flush_all(out);
    }
    return !failed;
}

} // namespace

int read_inputs_through(char *const names[], int count, std::size_t read_size, Output &out, const InputSink &sink)
{
    const bool read = read_inputs(names, count, read_size, out, sink);
    if (const int error = output_error(out); error != 0) {
        // Said once here; standard output is not tried again.
        (void)fail("write error", std::strerror(error));
        return EXIT_FAILURE;
    }
    return read && !*sink.failed ? EXIT_SUCCESS : EXIT_FAILURE;
}

int end_run(int status, Output *out)
{
    const bool written = output_ok(*out);
    output_close(out);
    return written ? close_stdout(status) : status;
}

int run_inputs(char *const names[], int count, std::size_t read_size, Output *out, const InputSink &sink)
{
    return end_run(read_inputs_through(names, count, read_size, *out, sink), out);
}
