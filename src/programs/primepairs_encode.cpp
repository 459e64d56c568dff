// primepairs-encode: encodes each line of its input as primepairs prints a text.
#include "inputs.h"
#include "line_encoder.h"
#include "messages.h"
#include "options.h"
#include "output.h"
#include "platform.h"

#include <primepairs/version.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iterator>

namespace {

// Bytes read at a time: a value line is nine times its text, so this
// fills about one output buffer (encode_output_size).
constexpr std::size_t read_size = std::size_t{16} * 1024;
// A larger pipe to the reader, where standard output is one: fewer
// switches between the two.
constexpr int pipe_size = 1024 * 1024;

constexpr const char *usage = "Usage: primepairs-encode [OPTION]... [FILE]...\n"
                              "Write each line of the FILEs as a value line, as primepairs prints a text: for\n"
                              "each byte, its signed value times two different primes of the table, drawn\n"
                              "from one seed as glibc's rand() draws them, on every platform; a NUL byte\n"
                              "is 0 0.  A value line ends with a newline exactly when its line did, so\n"
                              "primepairs-decode gives back any file exactly.\n"
                              "With no FILE, or when FILE is -, read standard input; the FILEs are read as\n"
                              "one stream, as cat joins them.\n"
                              "\n"
                              "      --seed=N           seed the generator with N (0 to 4294967295), not the\n"
                              "                           clock's seconds; 0 and 1 give the same lines\n"
                              "  -z, --zero-terminated  input lines end with NUL, not newline\n"
                              "      --help             display this help and exit\n"
                              "      --version          output version information and exit\n"
                              "\n"
                              "Exit status: 0 if every input was encoded, 1 if input could not be read or\n"
                              "output written, 2 for a usage error.\n";

enum OptionId { help, version, zero_terminated, seed };

constexpr Option options[] = {
    {"help", 0, false, help},
    {"version", 0, false, version},
    {"zero-terminated", 'z', false, zero_terminated},
    {"seed", 0, true, seed},
};

struct Settings {
    char delimiter = '\n';
    bool seeded = false;
    std::uint32_t seed = 0;
};

// A seed is decimal digits alone, from 0 to 4294967295.
bool parse_seed(const char *text, std::uint32_t &seed)
{
    std::uint64_t value = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(*p - '0');
        if (value > UINT32_MAX) {
            return false;
        }
    }
    seed = static_cast<std::uint32_t>(value);
    return *text != '\0';
}

int on_option(void *context, int id, const char *argument)
{
    auto &settings = *static_cast<Settings *>(context);
    switch (id) {
    case help:
        return print_and_close(usage);
    case version:
        return print_and_close("primepairs-encode " PRIMEPAIRS_VERSION_STRING "\n");
    case zero_terminated:
        settings.delimiter = '\0';
        break;
    case seed:
        if (!parse_seed(argument, settings.seed)) {
            return usage_error_about("invalid seed: ", argument, " (a number from 0 to 4294967295)");
        }
        settings.seeded = true;
        break;
    default:
        break;
    }
    return -1;
}

void start(void * /*context*/, const char * /*shown*/)
{
}

bool feed(void *context, const char *bytes, std::size_t size)
{
    return encode_bytes(*static_cast<LineEncoder *>(context), bytes, size);
}

// The inputs are one stream: an input's end, or its breaking off, ends no line.
bool finish(void * /*context*/)
{
    return true;
}

void abandon(void * /*context*/)
{
}

bool end(void *context)
{
    return encode_end(*static_cast<LineEncoder *>(context));
}

} // namespace

int main(int argc, char *argv[])
{
    set_program_name("primepairs-encode");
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

    LineEncoder encoder;
    // The clock's whole seconds, low 32 bits, as primepairs seeds; the
    // library's generator draws what glibc's rand() draws, on every platform.
    const std::uint32_t seed = settings.seeded ? settings.seed : static_cast<std::uint32_t>(std::time(nullptr));
    primepairs_random_seed(&encoder.random, seed);
    encoder.out = output_open(encode_output_size);
    if (encoder.out == nullptr) {
        return fail("out of memory");
    }
    encoder.delimiter = settings.delimiter;
    const bool never_failed = false;
    const InputSink sink{start, feed, finish, abandon, end, &encoder, &never_failed};
    return run_inputs(argv + 1, files, read_size, encoder.out, sink);
}
