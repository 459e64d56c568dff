// primepairs-decode: reads value lines back into their texts.
#include "decode_run.h"
#include "inputs.h"
#include "messages.h"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "program_start.h"
#include "when.h"
#include "workers.h"

#include <primepairs/decode.h>
#include <primepairs/version.h>

#include <cerrno>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

constexpr const char *usage = "Usage: primepairs-decode [OPTION]... [FILE]...\n"
                              "Read value lines, as primepairs prints them, and write each line's text.\n"
                              "With no FILE, or when FILE is -, read standard input; each FILE is decoded\n"
                              "on its own, so that decoding the encodings of A and B gives back A and B.\n"
                              "A FILE that is also standard output, and has bytes to read, is refused.\n"
                              "\n"
                              "Each line must hold pairs of numbers of one sign, each pair a byte's value\n"
                              "times two different primes of the table 2, 3, 5, 7, 11, 13, 17, 19, 23 and\n"
                              "29, or 0 0 for the byte 0.  A text is followed by a newline exactly when its\n"
                              "value line ended with one.  Any other line is refused with a message on\n"
                              "standard error, and the next line is read.  A line whose text is longer than\n"
                              "64 KiB is written as it is checked: if it is refused, what was written stays,\n"
                              "ended by a newline (a NUL with -z), and the message says how much.\n"
                              "\n"
                              "  -T, --threads=N        decode with N threads, 0 for one a processor; by\n"
                              "                           default one a processor (half of them into a\n"
                              "                           pipe), one a processor at most\n"
                              "  -z, --zero-terminated  end each text with NUL, not newline\n"
                              "      --when             write for each line the seconds (UTC) and the seeds\n"
                              "                           that make it, not its text\n"
                              "      --since=DATE       with --when, search from DATE on: 2026-12-15,\n"
                              "                           '2026-12-15 08:30:12' (UTC), @SECONDS, now\n"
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
                              "Threads change nothing in the output, the messages or the status.\n"
                              "\n"
                              "Exit status: 0 if every line was decoded, 1 if a line was refused or input\n"
                              "could not be read or output written, 2 for a usage error, 130 if Ctrl-C\n"
                              "stopped a search of --when.\n";

// These ids join a row of options to its case in on_option. The enum is unscoped, so a bare when
// or since in a case label is the id, while settings.when is the member and WhenOption::when
// belongs to another type.
enum OptionId { help, version, zero_terminated, threads_option, piece_option, when, since, until };

// Each row gives the long name, the one-letter form or 0 for none, whether an argument follows,
// and the id that on_option receives. A new option needs a row, an id, a case in on_option and, if
// users are to know of it, a line in usage.
constexpr Option options[] = {
    {"help", 0, false, help},
    {"version", 0, false, version},
    {"zero-terminated", 'z', false, zero_terminated},
    {"threads", 'T', true, threads_option},
    {"-piece-size", 0, true, piece_option}, // ---piece-size=N, for tests
    {"when", 0, false, when},
    {"since", 0, true, since},
    {"until", 0, true, until},
};

// The initial values are what holds when an option is absent; on_option overwrites them, and main
// reads them only after parsing has ended.
struct Settings {
    char terminator = '\n';
    Threads threads;
    WhenOptions when;
};

// Called through parse_options with main's Settings as context. It returns -1 to carry on, while 0
// or more is an exit status that main returns at once; that is why the help and version cases
// return what printing gave, and a failed print can show in the status.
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
    case threads_option:
        return parse_threads(argument, settings.threads);
    case piece_option:
        return parse_piece_size(argument, settings.threads);
    case when:
        // The three date search options share one state in settings.when. Whether they fit
        // together can't be judged here, since --since may stand before --when; main asks
        // check_when_options once all are read.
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

} // namespace

int main(int argc, char *argv[])
{
    if (const int status = start_stream_program("primepairs-decode", argc, argv); status >= 0) {
        return status;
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
        settings.when.threads = settings.threads.given ? settings.threads.count : 0;
        return run_when(argv + 1, files, settings.when);
    }

    Output *out = output_open(decode_output_size);
    if (out == nullptr) {
        return fail("out of memory");
    }
    DecodeSettings decoding;
    decoding.terminator = settings.terminator;
    decoding.threads = thread_count(settings.threads, is_pipe(1));
    decoding.piece = settings.threads.piece != 0 ? settings.threads.piece : decoding.piece;
    return end_run(decode_run(argv + 1, files, decoding, *out), out);
}
