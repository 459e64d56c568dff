#include "inputs.h"

#include "messages.h"
#include "platform.h"
#include "quoting.h"

#include <cerrno>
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
        if (output_has_lines(out) && would_wait(fd) && !output_flush(out)) {
            return {0, true};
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

// Feeds what the job holds through sink, after every job filled before it.
bool feed_here(Pipeline &pipeline, Job &job, std::size_t &have, const InputSink &sink)
{
    if (!pipeline_drain(pipeline)) {
        return false;
    }
    const bool fed = have == 0 || sink.feed(sink.context, job.input, have);
    have = 0;
    return fed;
}

// An input read in pieces by the pipeline's threads in turn.
struct PieceReader {
    int fd;
    Output &out;
    const InputSink &sink;
    const char *carried = nullptr; // bytes read past the last job's, in that job's input
    std::size_t carried_size = 0;
    Reading reading;
};

// Fills a job with the next piece's whole lines, as the split takes them;
// see ParallelSink.  False at the input's end, or to stop, with what
// ended the reading said in the reader.
bool fill_piece(void *context, Job &job)
{
    auto &reader = *static_cast<PieceReader *>(context);
    const InputSink &sink = reader.sink;
    const ParallelSink &parallel = *sink.parallel;
    Pipeline &pipeline = *parallel.pipeline;
    // Bytes of the piece read: first those the last fill carried over,
    // which it set anew (a fill that returns false ends the reading).
    std::size_t have = reader.carried_size;
    if (have != 0) {
        std::memmove(job.input, reader.carried, have);
    }
    for (;;) {
        if (would_wait(reader.fd)) {
            // Input is slow: what came is answered before the program waits.
            if (!feed_here(pipeline, job, have, sink) || (output_has_lines(reader.out) && !output_flush(reader.out))) {
                reader.reading = {0, true};
                return false;
            }
        }
        errno = 0;
        const long got = read_some(reader.fd, job.input + have, parallel.piece - have);
        if (got <= 0) {
            const int error = got < 0 ? (errno != 0 ? errno : EIO) : 0;
            const bool fed = feed_here(pipeline, job, have, sink);
            reader.reading = {error, !fed || (error == 0 && !sink.finish(sink.context))};
            return false;
        }
        have += static_cast<std::size_t>(got);
        if (have < parallel.piece) {
            continue;
        }
        std::size_t job_size = 0;
        const std::size_t first = parallel.split(sink.context, job.input, have, &job_size);
        std::size_t fed = first;
        if (first != 0 && !feed_here(pipeline, job, fed, sink)) {
            reader.reading = {0, true};
            return false;
        }
        if (job_size == 0) {
            std::memmove(job.input, job.input + first, have - first);
            have -= first;
            continue;
        }
        job.start = first;
        job.size = job_size;
        parallel.prepare(sink.context, job);
        reader.carried = job.input + first + job_size;
        reader.carried_size = have - first - job_size;
        return true;
    }
}

// Reads fd to its end in pieces that the pipeline's threads take, as long
// as it comes faster than the program takes it.
Reading read_in_pieces(int fd, Output &out, const InputSink &sink)
{
    PieceReader reader{fd, out, sink, nullptr, 0, {}};
    if (!pipeline_read(*sink.parallel->pipeline, fill_piece, &reader)) {
        return {0, true};
    }
    return reader.reading;
}

// Reads one input to its end through sink, with buffer for its reads.
InputResult read_input(const char *name, const char *shown, char *buffer, std::size_t size, Output &out,
                       const InputSink &sink)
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
        sink.parallel != nullptr ? read_in_pieces(fd, out, sink) : read_serially(fd, buffer, size, out, sink);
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
    char *buffer = sink.parallel != nullptr ? nullptr : static_cast<char *>(std::malloc(read_size));
    if (buffer == nullptr && sink.parallel == nullptr) {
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
        result = read_input(names[i], name, buffer, read_size, out, sink);
        std::free(shown);
        failed = failed || result != InputResult::read;
    }
    std::free(buffer);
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
