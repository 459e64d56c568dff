// primepairs-encode: encodes each line of its input as primepairs prints a text.
#include "inputs.h"
#include "line_encoder.h"
#include "messages.h"
#include "options.h"
#include "output.h"
#include "pipeline.h"
#include "platform.h"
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

// Bytes read at a time: a value line is nine times its text, so this
// fills about one output buffer (encode_output_size).
constexpr std::size_t read_size = std::size_t{16} * 1024;
// A larger pipe to the reader, where standard output is one: fewer
// switches between the two.
constexpr int pipe_size = 1024 * 1024;
// Bytes of input a job takes, where threads encode: its value text, nine
// or so times as much, is what the job holds until it is written.
constexpr std::size_t piece_size = std::size_t{64} * 1024;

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
                              "                           default one a processor, up to 4\n"
                              "  -z, --zero-terminated  input lines end with NUL, not newline\n"
                              "      --help             display this help and exit\n"
                              "      --version          output version information and exit\n"
                              "\n"
                              "Threads change nothing in the output: the draws are one sequence.\n"
                              "\n"
                              "Exit status: 0 if every input was encoded, 1 if input could not be read or\n"
                              "output written, 2 for a usage error.\n";

enum OptionId { help, version, zero_terminated, seed, threads_option, piece_option };

constexpr Option options[] = {
    {"help", 0, false, help},
    {"version", 0, false, version},
    {"zero-terminated", 'z', false, zero_terminated},
    {"seed", 0, true, seed},
    {"threads", 'T', true, threads_option},
    {"-piece-size", 0, true, piece_option}, // ---piece-size=N, for tests
};

struct Settings {
    char delimiter = '\n';
    bool seeded = false;
    std::uint32_t seed = 0;
    Threads threads;
};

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

// The program: the one sequence of draws, in the main thread's encoder,
// and each job's copy of it, taken where the job starts.
struct Program {
    LineEncoder encoder;
    Pipeline *pipeline = nullptr;
    primepairs_random *randoms = nullptr; // one for each job
};

void start(void * /*context*/, const char * /*shown*/)
{
}

bool feed(void *context, const char *bytes, std::size_t size)
{
    return encode_bytes(static_cast<Program *>(context)->encoder, bytes, size);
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
    return encode_end(static_cast<Program *>(context)->encoder);
}

// Jobs take whatever came: a line may go on from one to the next.
std::size_t split(void * /*context*/, const char * /*bytes*/, std::size_t size, std::size_t *job_size)
{
    *job_size = size;
    return 0;
}

// The bytes of size at bytes that are not delimiter: counted in runs of
// 255, whose count fits a byte, which the compiler makes vector compares.
std::size_t count_other(const char *bytes, std::size_t size, char delimiter)
{
    std::size_t count = size;
    while (size != 0) {
        const std::size_t run = std::min<std::size_t>(size, 255);
        unsigned char delimiters = 0;
        for (std::size_t i = 0; i < run; ++i) {
            delimiters = static_cast<unsigned char>(delimiters + (bytes[i] == delimiter ? 1 : 0));
        }
        count -= delimiters;
        bytes += run;
        size -= run;
    }
    return count;
}

// The job draws from where the sequence stands; the sequence moves on past
// its draws, a pair for each byte but the delimiters.
void prepare(void *context, Job &job)
{
    auto &p = *static_cast<Program *>(context);
    *static_cast<primepairs_random *>(job.data) = p.encoder.random;
    primepairs_random_skip(&p.encoder.random, count_other(job.input + job.start, job.size, p.encoder.delimiter));
}

void work(void *context, Job &job)
{
    const auto &p = *static_cast<const Program *>(context);
    job.output_size = primepairs_encode_lines(static_cast<primepairs_random *>(job.data), job.input + job.start,
                                              job.size, static_cast<unsigned char>(p.encoder.delimiter), job.output);
}

bool emit(void *context, Job &job)
{
    return output_text(*static_cast<Program *>(context)->encoder.out, job.output, job.output_size);
}

// The workers' pipeline and a generator for each of its jobs; false
// without memory.
bool open_jobs(Program &p, unsigned threads, std::size_t piece)
{
    PipelineSetup setup;
    setup.threads = threads;
    setup.slots = 2 * std::size_t{threads} + 2;
    setup.input_capacity = piece;
    setup.output_capacity = PRIMEPAIRS_ENCODE_TEXT_MAX(piece);
    setup.work = work;
    setup.emit = emit;
    setup.context = &p;
    p.pipeline = pipeline_open(setup);
    const std::size_t slots = p.pipeline != nullptr ? pipeline_slots(*p.pipeline) : 0;
    p.randoms = static_cast<primepairs_random *>(std::calloc(slots, sizeof(primepairs_random)));
    for (std::size_t i = 0; p.randoms != nullptr && i < slots; ++i) {
        pipeline_slot(*p.pipeline, i).data = &p.randoms[i];
    }
    return p.randoms != nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    set_program_name("primepairs-encode");
    reserve_standard_descriptors();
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

    Program p;
    // The clock's whole seconds, low 32 bits, as primepairs seeds; the
    // library's generator draws what glibc's rand() draws, on every platform.
    const std::uint32_t seed = settings.seeded ? settings.seed : static_cast<std::uint32_t>(std::time(nullptr));
    primepairs_random_seed(&p.encoder.random, seed);
    p.encoder.delimiter = settings.delimiter;
    p.encoder.out = output_open(encode_output_size);
    const unsigned threads = thread_count(settings.threads);
    const std::size_t piece = settings.threads.piece != 0 ? settings.threads.piece : piece_size;
    if (p.encoder.out == nullptr || (threads > 1 && !open_jobs(p, threads, piece))) {
        pipeline_close(p.pipeline);
        std::free(p.randoms);
        output_close(p.encoder.out);
        return fail("out of memory");
    }
    const bool never_failed = false;
    const ParallelSink parallel{p.pipeline, piece, split, prepare};
    const InputSink sink{start, feed, finish,        abandon,
                         end,   &p,   &never_failed, p.pipeline != nullptr ? &parallel : nullptr};
    const int status = run_inputs(argv + 1, files, read_size, p.encoder.out, sink);
    pipeline_close(p.pipeline);
    std::free(p.randoms);
    return status;
}
