#include "stream_io.h"

#include "driver.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

int write_stdout(void * /*context*/, const char *bytes, std::size_t size)
{
    errno = 0;
    if (std::fwrite(bytes, 1, size, stdout) == size) {
        return 0;
    }
    // A short write with errno unset still failed: say so rather than 0.
    return errno != 0 ? errno : EIO;
}

bool output_open(Output &out, std::size_t capacity)
{
    // The Output is standard output's buffer: a second one in stdio would
    // copy every byte again and split each write in three.
    if (out.write == write_stdout) {
        (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
    }
    out.buffer = static_cast<char *>(std::malloc(capacity));
    out.capacity = out.buffer != nullptr ? capacity : 0;
    return out.buffer != nullptr;
}

void output_close(Output &out)
{
    std::free(out.buffer);
    out.buffer = nullptr;
    out.capacity = 0;
}

namespace {

bool write_out(Output &out, std::size_t size)
{
    if (out.error == 0 && size > 0) {
        out.error = out.write(out.context, out.buffer, size);
    }
    return out.error == 0;
}

} // namespace

bool output_flush(Output &out)
{
    if (out.ready == 0) {
        return out.error == 0;
    }
    const bool written = write_out(out, out.ready);
    // The unended line moves to the front, to grow on there.
    std::memmove(out.buffer, out.buffer + out.ready, out.used - out.ready);
    out.used -= out.ready;
    out.ready = 0;
    return written;
}

bool output_flush_all(Output &out)
{
    out.unended_written = out.unended_written || out.used > out.ready;
    const bool written = write_out(out, out.used);
    out.used = 0;
    out.ready = 0;
    return written;
}

bool output_reserve(Output &out, std::size_t size)
{
    if (out.capacity - out.used >= size) {
        return out.error == 0;
    }
    if (!output_flush(out)) {
        return false;
    }
    return out.capacity - out.used >= size || output_flush_all(out);
}

bool output_append(Output &out, const char *bytes, std::size_t size)
{
    while (size > 0) {
        if (!output_reserve(out, 1)) {
            return false;
        }
        const std::size_t piece = std::min(size, out.capacity - out.used);
        std::memcpy(out.buffer + out.used, bytes, piece);
        out.used += piece;
        bytes += piece;
        size -= piece;
    }
    return out.error == 0;
}

bool report_line(Output &out, const char *shown, std::uint64_t line, const char *what)
{
    if (!output_flush(out)) {
        return false;
    }
    (void)std::fprintf(stderr, "%s: %s:%" PRIu64 ": %s\n", program_name(), shown, line, what);
    return true;
}

namespace {

#ifdef _WIN32
using ReadSize = int;
int open_file(const char *name)
{
    return _open(name, _O_RDONLY | _O_BINARY);
}
ReadSize read_fd(int fd, char *buffer, std::size_t size)
{
    return _read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, 1U << 30U)));
}
int close_fd(int fd)
{
    return _close(fd);
}
// Without poll, every read may wait: what is written goes out before it.
bool would_wait(int /*fd*/)
{
    return true;
}
void wait_for_input(int /*fd*/)
{
}
#else
using ReadSize = ssize_t;
int open_file(const char *name)
{
    return ::open(name, O_RDONLY | O_CLOEXEC);
}
ReadSize read_fd(int fd, char *buffer, std::size_t size)
{
    return ::read(fd, buffer, size);
}
int close_fd(int fd)
{
    return ::close(fd);
}
// True when a read would find nothing there yet.
bool would_wait(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, 0) == 0;
}
// For a descriptor left non-blocking by whoever handed it over.
void wait_for_input(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    (void)::poll(&ready, 1, -1);
}
#endif

// Reads what is there, up to size bytes: a count, 0 at the end, or -1 with
// errno set.  An interrupted read is read again, and a non-blocking
// descriptor with nothing in it is waited for.
ReadSize read_some(int fd, char *buffer, std::size_t size)
{
    for (;;) {
        const ReadSize got = read_fd(fd, buffer, size);
        if (got >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return got;
        }
        if (errno != EINTR) {
            wait_for_input(fd);
        }
    }
}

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
    const int fd = is_stdin ? 0 : open_file(name);
    if (fd < 0) {
        return unreadable(shown, errno != 0 ? errno : ENOENT);
    }
    int error = 0;
    bool stopped = false;
    for (;;) {
        // Whatever is done goes out before the program waits for more.
        if (out.ready != 0 && would_wait(fd) && !output_flush(out)) {
            stopped = true;
            break;
        }
        errno = 0;
        const ReadSize got = read_some(fd, buffer, size);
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
    if (!is_stdin && close_fd(fd) != 0 && error == 0 && !stopped) {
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

} // namespace

int read_inputs(char *const names[], int count, std::size_t read_size, Output &out, const InputSink &sink)
{
    char *buffer = static_cast<char *>(std::malloc(read_size));
    if (buffer == nullptr) {
        return fail("out of memory");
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
        (void)output_flush_all(out);
    }
    if (out.error != 0) {
        (void)fail("write error", std::strerror(out.error));
    }
    return failed || out.error != 0 ? EXIT_FAILURE : EXIT_SUCCESS;
}
