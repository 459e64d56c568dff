// primepairs-encode: encodes each line of its input as primepairs prints a text.
#include "driver.h"
#include "line_encoder.h"
#include "stream_io.h"

#include <primepairs/version.h>

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>

namespace {

// Bytes read at a time, and gathered before a write; the output's buffer
// also bounds how much of a line is held back while it is read.
constexpr std::size_t read_size = std::size_t{16} * 1024;
constexpr std::size_t output_size = std::size_t{32} * 1024;

constexpr const char *usage = "Usage: primepairs-encode [OPTION]... [FILE]...\n"
                              "Write each line of the FILEs as a value line, as primepairs prints a text: for\n"
                              "each byte, its signed value times two different primes of the table, drawn\n"
                              "with rand() from one seed.  primepairs-decode reads the lines back.\n"
                              "With no FILE, or when FILE is -, read standard input.\n"
                              "\n"
                              "A line holding a NUL byte cannot be encoded: it is named on standard error,\n"
                              "and the next line is read.\n"
                              "\n"
                              "      --seed=N           seed the generator with N (0 to 4294967295), not the\n"
                              "                           clock's seconds\n"
                              "  -z, --zero-terminated  input lines end with NUL, not newline\n"
                              "      --help             display this help and exit\n"
                              "      --version          output version information and exit\n"
                              "\n"
                              "Exit status: 0 if every line was encoded, 1 if a line held a NUL or input\n"
                              "could not be read or output written, 2 for a usage error.\n";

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
        return print_and_exit(usage);
    case version:
        return print_and_exit("primepairs-encode " PRIMEPAIRS_VERSION_STRING "\n");
    case zero_terminated:
        settings.delimiter = '\0';
        break;
    case seed:
        if (!parse_seed(argument, settings.seed)) {
            (void)std::fprintf(stderr, "%s: invalid seed: '%s' (a number from 0 to 4294967295)\n", program_name(),
                               argument);
            return usage_failure();
        }
        settings.seeded = true;
        break;
    default:
        break;
    }
    return -1;
}

struct Encoding {
    LineEncoder encoder;
    Output out;
    const char *shown = nullptr; // the input's name as messages show it
    bool refused = false;        // a line held a NUL, in any input
};

bool on_nul(void *context, std::uint64_t line, std::uint64_t column)
{
    auto &e = *static_cast<Encoding *>(context);
    e.refused = true;
    char what[64];
    (void)std::snprintf(what, sizeof what, "column %" PRIu64 ": a NUL byte cannot be encoded", column);
    return report_line(e.out, e.shown, line, what);
}

void start(void *context, const char *shown)
{
    static_cast<Encoding *>(context)->shown = shown;
}

bool feed(void *context, const char *bytes, std::size_t size)
{
    return encode_bytes(static_cast<Encoding *>(context)->encoder, bytes, size);
}

bool finish(void *context)
{
    return encode_end(static_cast<Encoding *>(context)->encoder);
}

void abandon(void *context)
{
    encode_abandon(static_cast<Encoding *>(context)->encoder);
}

} // namespace

int main(int argc, char *argv[])
{
    set_program_name("primepairs-encode");
    set_binary_stdio();

    Settings settings;
    int files = 0;
    if (const int status = parse_options(argc, argv, options, std::size(options), on_option, &settings, &files);
        status >= 0) {
        return status;
    }

    // The clock's whole seconds, low 32 bits, as primepairs seeds.
    const std::uint32_t seed = settings.seeded ? settings.seed : static_cast<std::uint32_t>(std::time(nullptr));
    std::srand(static_cast<unsigned>(seed));

    Encoding e;
    if (!output_open(e.out, output_size)) {
        return fail("out of memory");
    }
    e.encoder.out = &e.out;
    e.encoder.delimiter = settings.delimiter;
    e.encoder.on_nul = on_nul;
    e.encoder.context = &e;
    const InputSink sink{start, feed, finish, abandon, &e};
    int status = read_inputs(argv + 1, files, read_size, e.out, sink);
    status = e.refused ? EXIT_FAILURE : status;
    output_close(e.out);
    // After a write error, said once already, standard output is not tried again.
    return e.out.error != 0 ? status : close_stdout(status);
}
