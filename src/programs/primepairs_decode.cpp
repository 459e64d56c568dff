// primepairs-decode: reads value lines back into their texts.
#include "driver.h"
#include "stream_io.h"

#include <primepairs/decode.h>
#include <primepairs/version.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

// Bytes read at a time, and gathered before a write.
constexpr std::size_t read_size = std::size_t{64} * 1024;
constexpr std::size_t output_size = std::size_t{64} * 1024;

constexpr const char *usage = "Usage: primepairs-decode [OPTION]... [FILE]...\n"
                              "Read value lines, as primepairs prints them, and write each line's text.\n"
                              "With no FILE, or when FILE is -, read standard input.\n"
                              "\n"
                              "Each line must hold pairs of nonzero numbers of one sign, each pair a byte's\n"
                              "value times two different primes of the table 2, 3, 5, 7, 11, 13, 17, 19, 23\n"
                              "and 29.  Any other line is refused with a message on standard error, and the\n"
                              "next line is read.\n"
                              "\n"
                              "  -z, --zero-terminated  end each text with NUL, not newline\n"
                              "      --help             display this help and exit\n"
                              "      --version          output version information and exit\n"
                              "\n"
                              "Exit status: 0 if every line was decoded, 1 if a line was refused or input\n"
                              "could not be read or output written, 2 for a usage error.\n";

enum OptionId { help, version, zero_terminated };

constexpr Option options[] = {
    {"help", 0, false, help},
    {"version", 0, false, version},
    {"zero-terminated", 'z', false, zero_terminated},
};

int on_option(void *context, int id, const char * /*argument*/)
{
    switch (id) {
    case help:
        return print_and_exit(usage);
    case version:
        return print_and_exit("primepairs-decode " PRIMEPAIRS_VERSION_STRING "\n");
    case zero_terminated:
        *static_cast<char *>(context) = '\0';
        break;
    default:
        break;
    }
    return -1;
}

struct Decoding {
    primepairs_decoder *decoder = nullptr;
    Output out;
    char terminator = '\n';      // what ends each text written
    const char *shown = nullptr; // the input's name as messages show it
    std::uint64_t lines = 0;     // lines of this input answered so far
    bool refused = false;        // a line was refused, in any input
    bool quiet = false;          // a half-read input is being dropped
};

int on_text(void *user, const char *text, std::size_t length)
{
    auto &d = *static_cast<Decoding *>(user);
    ++d.lines;
    if (d.quiet) {
        return 0;
    }
    if (!output_append(d.out, text, length) || !output_append(d.out, &d.terminator, 1)) {
        return 1;
    }
    d.out.ready = d.out.used;
    return 0;
}

int on_refusal(void *user, std::uint64_t line, const char *reason)
{
    auto &d = *static_cast<Decoding *>(user);
    d.lines = line;
    if (d.quiet) {
        return 0;
    }
    d.refused = true;
    return report_line(d.out, d.shown, line, reason) ? 0 : 1;
}

void start(void *context, const char *shown)
{
    auto &d = *static_cast<Decoding *>(context);
    d.shown = shown;
    d.lines = 0;
}

// Whether the decoder may go on; if not, says why, unless output failed,
// which the caller says.
bool went_on(Decoding &d, primepairs_feed_status status)
{
    if (status == PRIMEPAIRS_FEED_NO_MEMORY) {
        (void)report_line(d.out, d.shown, d.lines + 1, "out of memory");
    }
    return status == PRIMEPAIRS_FEED_OK;
}

bool feed(void *context, const char *bytes, std::size_t size)
{
    auto &d = *static_cast<Decoding *>(context);
    return went_on(d, primepairs_decoder_feed(d.decoder, bytes, size));
}

bool finish(void *context)
{
    auto &d = *static_cast<Decoding *>(context);
    return went_on(d, primepairs_decoder_finish(d.decoder));
}

// An input that broke off: its last line, cut short, is neither written nor refused.
void abandon(void *context)
{
    auto &d = *static_cast<Decoding *>(context);
    d.quiet = true;
    (void)primepairs_decoder_finish(d.decoder);
    d.quiet = false;
}

} // namespace

int main(int argc, char *argv[])
{
    set_program_name("primepairs-decode");
    set_binary_stdio();

    Decoding d;
    int files = 0;
    if (const int status = parse_options(argc, argv, options, std::size(options), on_option, &d.terminator, &files);
        status >= 0) {
        return status;
    }

    d.decoder = primepairs_decoder_new(on_text, on_refusal, &d);
    if (d.decoder == nullptr || !output_open(d.out, output_size)) {
        primepairs_decoder_free(d.decoder);
        return fail("out of memory");
    }
    const InputSink sink{start, feed, finish, abandon, &d};
    int status = read_inputs(argv + 1, files, read_size, d.out, sink);
    status = d.refused ? EXIT_FAILURE : status;
    primepairs_decoder_free(d.decoder);
    output_close(d.out);
    // After a write error, said once already, standard output is not tried again.
    return d.out.error != 0 ? status : close_stdout(status);
}
