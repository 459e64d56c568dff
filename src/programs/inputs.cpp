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

InputResult unreadable(const char *shown, int error)
{
    (void)fail(shown, std::strerror(error));
    return InputResult::unreadable;
}

// Reads one input to its end through sink, with buffer for its reads.
InputResult read_input(const char *name, const char *shown, char *buffer, std::size_t size, Output &out,
                       const InputSink &sink)
{
    const bool is_stdin = std::strcmp(name, "-") == 0;
    errno = 0;
    const int fd = is_stdin ? 0 : open_input(name);
    if (fd < 0) {
        return unreadable(shown, errno != 0 ? errno : ENOENT);
    }
    // As cat refuses it: the output would grow as fast as it is read.
    if (!is_stdin && is_standard_output(fd)) {
        (void)close_input(fd);
        (void)fail(shown, "input file is output file");
        return InputResult::unreadable;
    }
    int error = 0;
    bool stopped = false;
    for (;;) {
        // Whatever is done goes out before the program waits for more.
        if (output_has_lines(out) && would_wait(fd) && !output_flush(out)) {
            stopped = true;
            break;
        }
        errno = 0;
        const long got = read_some(fd, buffer, size);
        if (got < 0) {
            error = errno != 0 ? errno : EIO;
            break;
        }
        if (got == 0) {
            stopped = !sink.finish(sink.context);
            break;
        }
        if (!sink.feed(sink.context, buffer, static_cast<std::size_t>(got))) {
            stopped = true;
            break;
        }
    }
    // A later "-" reads on from here, as cat does: standard input stays open.
    errno = 0;
    if (!is_stdin && close_input(fd) != 0 && error == 0 && !stopped) {
        error = errno != 0 ? errno : EIO;
    }
    if (stopped) {
        return InputResult::stop;
    }
    if (error != 0) {
        sink.abandon(sink.context);
        return unreadable(shown, error);
    }
    return InputResult::read;
}

// Reads every input; false when one failed or the program stopped.
bool read_inputs(char *const names[], int count, std::size_t read_size, Output &out, const InputSink &sink)
{
    char *buffer = static_cast<char *>(std::malloc(read_size));
    if (buffer == nullptr) {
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

int run_inputs(char *const names[], int count, std::size_t read_size, Output *out, const InputSink &sink)
{
    const bool read = read_inputs(names, count, read_size, *out, sink);
    const int error = output_error(*out);
    output_close(out);
    if (error != 0) {
        // Said once here; standard output is not tried again.
        (void)fail("write error", std::strerror(error));
        return EXIT_FAILURE;
    }
    return close_stdout(read && !*sink.failed ? EXIT_SUCCESS : EXIT_FAILURE);
}
