// primepairs-decode: reads value lines back into their texts.
#include "inputs.h"
#include "messages.h"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "when.h"

#include <primepairs/decode.h>
#include <primepairs/version.h>

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

// Bytes read at a time: a quarter of a MiB, so that a large file costs few
// calls, and few ends of a read, which the decoder reads the slow way.
// (What a pipe holds is read at once, however little: no line waits.)
constexpr std::size_t read_size = std::size_t{256} * 1024;
// A larger pipe to the reader, where standard output is one: fewer
// switches between the two.
constexpr int pipe_size = 1024 * 1024;
// Bytes gathered before a write.
constexpr std::size_t output_size = std::size_t{64} * 1024;
// The most of a line's text held back until the line is judged: a longer
// line's text is written as it is checked.
constexpr std::size_t line_hold = std::size_t{64} * 1024;

constexpr const char *usage = "Usage: primepairs-decode [OPTION]... [FILE]...\n"
                              "Read value lines, as primepairs prints them, and write each line's text.\n"
                              "With no FILE, or when FILE is -, read standard input; each FILE is decoded\n"
                              "on its own, so that decoding the encodings of A and B gives back A and B.\n"
                              "\n"
                              "Each line must hold pairs of numbers of one sign, each pair a byte's value\n"
                              "times two different primes of the table 2, 3, 5, 7, 11, 13, 17, 19, 23 and\n"
                              "29, or 0 0 for the byte 0.  A text is followed by a newline exactly when its\n"
                              "value line ended with one.  Any other line is refused with a message on\n"
                              "standard error, and the next line is read.  A line whose text is longer than\n"
                              "64 KiB is written as it is checked: if it is refused, what was written stays,\n"
                              "ended by a newline, and the message says how much.\n"
                              "\n"
                              "  -z, --zero-terminated  end each text with NUL, not newline\n"
                              "      --when             write for each line the seconds (UTC) and the seeds\n"
                              "                         that make it, not its text\n"
                              "      --since=DATE       with --when, search from DATE on: 2026-12-15,\n"
                              "                         '2026-12-15 08:30:12' (UTC), @SECONDS since 1970, now\n"
                              "      --until=DATE       with --when, search up to DATE; a day is taken whole\n"
                              "      --help             display this help and exit\n"
                              "      --version          output version information and exit\n"
                              "\n"
                              "A value line is no secret: its primes come from the generator that primepairs\n"
                              "seeds with the clock, so the line shows the second it was made, and anyone can\n"
                              "make it again.  --when answers each line with its number and one of\n"
                              "  made COUNT SEED DATE...       the seeds that make it (the first 8 listed)\n"
                              "  continues COUNT SEED DATE...  those of them whose draws the line goes on\n"
                              "  any: ...   none: ...   refused: REASON   interrupted COUNT SEED DATE...\n"
                              "searching all the seeds, 1970 to 2106, unless --since or --until narrow it.\n"
                              "\n"
                              "Exit status: 0 if every line was decoded, 1 if a line was refused or input\n"
                              "could not be read or output written, 2 for a usage error, 130 if Ctrl-C\n"
                              "stopped a search of --when.\n";

enum OptionId { help, version, zero_terminated, when, since, until };

constexpr Option options[] = {
    {"help", 0, false, help}, {"version", 0, false, version}, {"zero-terminated", 'z', false, zero_terminated},
    {"when", 0, false, when}, {"since", 0, true, since},      {"until", 0, true, until},
};

struct Settings {
    char terminator = '\n';
    WhenOptions when;
};

int on_option(void *context, int id, const char *argument)
{
    auto &settings = *static_cast<Settings *>(context);
    switch (id) {
    case help:
        return print_and_close(usage);
    case version:
        return print_and_close("primepairs-decode " PRIMEPAIRS_VERSION_STRING "\n");
    case zero_terminated:
        settings.terminator = '\0';
        break;
    case when:
        return take_when_option(settings.when, WhenOption::when, argument);
    case since:
        return take_when_option(settings.when, WhenOption::since, argument);
    case until:
        return take_when_option(settings.when, WhenOption::until, argument);
    default:
        break;
    }
    return -1;
}

struct Decoding {
    primepairs_decoder *decoder = nullptr;
    Output *out = nullptr;
    char terminator = '\n';         // what ends each text written
    const char *shown = nullptr;    // the input's name as messages show it
    std::uint64_t lines = 0;        // lines of this input answered so far
    std::uint64_t line_written = 0; // bytes of the line being read already written
    bool refused = false;           // a line was refused, in any input
};

// Any piece but a whole line ended by its LF: a long line's pieces and
// end, and a last line without its LF.
[[gnu::noinline]] int on_other_piece(Decoding &d, const char *text, std::size_t length, primepairs_piece_end end)
{
    const bool ended = end != PRIMEPAIRS_PIECE_MORE;
    d.lines += ended ? 1 : 0;
    const std::size_t ending = end == PRIMEPAIRS_PIECE_LINE_END ? 1 : 0;
    if (!ended || d.line_written != 0) {
        // The pieces of a long line are out for good, and as large as the
        // output's buffer: they go at once, not copied there first.
        d.line_written = ended ? 0 : d.line_written + length;
        return output_write_through(*d.out, text, length) && output_end_line(*d.out, &d.terminator, ending) ? 0 : 1;
    }
    return output_line(*d.out, text, length, &d.terminator, ending) ? 0 : 1;
}

// Most calls are a whole line ended by its LF, the short way: apart from
// the other pieces, it costs ten instructions a line fewer.
int on_piece(void *user, const char *text, std::size_t length, primepairs_piece_end end)
{
    auto &d = *static_cast<Decoding *>(user);
    if (end == PRIMEPAIRS_PIECE_LINE_END && d.line_written == 0) {
        ++d.lines;
        return output_line(*d.out, text, length, &d.terminator, 1) ? 0 : 1;
    }
    return on_other_piece(d, text, length, end);
}

int on_refusal(void *user, std::uint64_t line, const char *reason)
{
    auto &d = *static_cast<Decoding *>(user);
    d.lines = line;
    d.refused = true;
    if (d.line_written == 0) {
        return report_line(*d.out, d.shown, line, reason) ? 0 : 1;
    }
    // What went out stays, ended, so that the next text starts a line of its own.
    char what[512];
    (void)std::snprintf(what, sizeof what, "%s; %" PRIu64 " bytes of its text were written", reason, d.line_written);
    d.line_written = 0;
    return output_end_line(*d.out, &d.terminator, 1) && report_line(*d.out, d.shown, line, what) ? 0 : 1;
}

void start(void *context, const char *shown)
{
    auto &d = *static_cast<Decoding *>(context);
    d.shown = shown;
    d.lines = 0;
    d.line_written = 0;
}

// Whether the decoder may go on; if not, says why, unless output failed,
// which the caller says.
bool went_on(Decoding &d, primepairs_feed_status status)
{
    if (status == PRIMEPAIRS_FEED_NO_MEMORY) {
        (void)report_line(*d.out, d.shown, d.lines + 1, "out of memory");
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

// An input that broke off: its last line, cut short, is neither written
// nor refused; what went out of it already is ended, as for a refusal.
void abandon(void *context)
{
    auto &d = *static_cast<Decoding *>(context);
    primepairs_decoder_reset(d.decoder);
    if (d.line_written != 0) {
        (void)output_end_line(*d.out, &d.terminator, 1);
        d.line_written = 0;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    set_program_name("primepairs-decode");
    set_binary_stdio();
    grow_pipe(1, pipe_size);
    if (!utf8_arguments(argc, argv)) {
        return fail("out of memory");
    }

    Settings settings;
    int files = 0;
    if (const int status = parse_options(argc, argv, options, std::size(options), on_option, &settings, &files);
        status >= 0) {
        return status;
    }
    if (const int status = check_when_options(settings.when); status >= 0) {
        return status;
    }
    if (settings.when.wanted) {
        return run_when(argv + 1, files, settings.when);
    }

    Decoding d;
    d.terminator = settings.terminator;

    d.decoder = primepairs_decoder_new_pieces(on_piece, on_refusal, &d, line_hold);
    d.out = output_open(output_size);
    if (d.decoder == nullptr || d.out == nullptr) {
        primepairs_decoder_free(d.decoder);
        output_close(d.out);
        return fail("out of memory");
    }
    const InputSink sink{start, feed, finish, abandon, nullptr, &d, &d.refused};
    const int status = run_inputs(argv + 1, files, read_size, d.out, sink);
    primepairs_decoder_free(d.decoder);
    return status;
}
