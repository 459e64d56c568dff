// primepairs-encode: encodes each line of its input as primepairs prints a text.
#include "encode_run.h"
#include "inputs.h"
#include "line_encoder.h"
#include "messages.h"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "program_start.h"
#include "workers.h"

#include <primepairs/random.h>
#include <primepairs/version.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iterator>

namespace {

constexpr const char *usage = "Usage: primepairs-encode [OPTION]... [FILE]...\n"
                              "Write each line of the FILEs as a value line, as primepairs prints a text: for\n"
                              "each byte, its signed value times two different primes of the table, drawn\n"
                              "from one seed as glibc's rand() draws them, on every platform; a NUL byte\n"
                              "is 0 0.  A value line ends with a newline exactly when its line did, so\n"
                              "primepairs-decode gives back any file exactly.\n"
                              "With no FILE, or when FILE is -, read standard input; the FILEs are read as\n"
                              "one stream, as cat joins them.  A FILE that is also standard output, and has\n"
                              "bytes to read, is refused.\n"
                              "\n"
                              "      --seed=N           seed the generator with N (0 to 4294967295), not the\n"
                              "                           clock's seconds; 0 and 1 give the same lines\n"
                              "  -T, --threads=N        encode with N threads, 0 for one a processor; by\n"
                              "                           default one a processor (half of them into a\n"
                              "                           pipe), one a processor at most\n"
                              "  -z, --zero-terminated  input lines end with NUL, not newline\n"
                              "      --help             display this help and exit\n"
                              "      --version          output version information and exit\n"
                              "\n"
                              "Threads change nothing in the output: the draws are one sequence.\n"
                              "\n"
                              "Exit status: 0 if every input was encoded, 1 if input could not be read or\n"
                              "output written, 2 for a usage error.\n";

// The enumerator seed and the member Settings::seed are different things: a case label means the
// id, and settings.seed the number.
enum OptionId { help, version, zero_terminated, seed, threads_option, piece_option };

// The columns are long name, letter or 0, whether an argument is taken, and the id passed to
// on_option. An id without a case there would fall to default and be silently accepted.
constexpr Option options[] = {
    {"help", 0, false, help},
    {"version", 0, false, version},
    {"zero-terminated", 'z', false, zero_terminated},
    {"seed", 0, true, seed},
    {"threads", 'T', true, threads_option},
    {"-piece-size", 0, true, piece_option}, // ---piece-size=N, for tests
};

// Filled by on_option while the arguments are parsed, then copied by main into EncodeSettings,
// where the clock and the default piece size fill in what was not given.
struct Settings {
    char delimiter = '\n';
    // Tells --seed=0 from no --seed at all: 0 is a valid seed, so the number alone can't show
    // whether the clock is to be used.
    bool seeded = false;
    std::uint32_t seed = 0;
    Threads threads;
};

// A result of -1 lets parsing go on; 0 or more ends the program with that status, as main returns
// it before any output is opened or input read.
int on_option(void *context, int id, const char *argument)
{
    auto &settings = *static_cast<Settings *>(context);
    std::uint64_t number = 0;
    switch (id) {
    case help:
        return print_and_close(usage);
    case version:
        return print_and_close("primepairs-encode " PRIMEPAIRS_VERSION_STRING "\n");
    case zero_terminated:
        settings.delimiter = '\0';
        break;
    case seed:
        // The number is parsed in 64 bits against the 32-bit limit, so the cast below loses
        // nothing: 4294967295 is taken, and 4294967296 is a usage error instead of wrapping round
        // to 0.
        if (!parse_number(argument, UINT32_MAX, number)) {
            return usage_error_about("invalid seed: ", argument, " (a number from 0 to 4294967295)");
        }
        settings.seed = static_cast<std::uint32_t>(number);
        settings.seeded = true;
        break;
    case threads_option:
        return parse_threads(argument, settings.threads);
    case piece_option:
        return parse_piece_size(argument, settings.threads);
    default:
        break;
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const int status = start_stream_program("primepairs-encode", argc, argv); status >= 0) {
        return status;
    }

    Settings settings;
    int files = 0;
    if (const int status = parse_options(argc, argv, options, std::size(options), on_option, &settings, &files);
        status >= 0) {
        return status;
    }

    Output *out = output_open(encode_output_size);
    if (out == nullptr) {
        return fail("out of memory");
    }
    EncodeSettings encoding;
    encoding.delimiter = settings.delimiter;
    // The clock's whole seconds, low 32 bits, as primepairs seeds; the
    // library's generator draws what glibc's rand() draws, on every platform.
    encoding.seed = settings.seeded ? settings.seed : static_cast<std::uint32_t>(std::time(nullptr));
    encoding.threads = thread_count(settings.threads, is_pipe(1));
    encoding.piece = settings.threads.piece != 0 ? settings.threads.piece : encoding.piece;
    return end_run(encode_run(argv + 1, files, encoding, *out), out);
}
