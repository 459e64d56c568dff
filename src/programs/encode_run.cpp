#include "encode_run.h"

#include "inputs.h"
#include "line_encoder.h"
#include "messages.h"
#include "pipeline.h"

#include <primepairs/random.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The program: the one sequence of draws, in feed's encoder, and the pairs
// each job draws from it, drawn in the jobs' order by whichever thread
// reads them, as the encoder would.
struct Program {
    LineEncoder encoder;
    Pipeline *pipeline = nullptr;
    std::uint8_t *pairs = nullptr; // a piece's worth for each job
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

// The job's pairs, a pair for each byte but the delimiters, drawn here:
// the sequence moves on past them.
void prepare(void *context, Job &job)
{
    auto &p = *static_cast<Program *>(context);
    primepairs_random_pairs(&p.encoder.random, count_other(job.input + job.start, job.size, p.encoder.delimiter),
                            static_cast<std::uint8_t *>(job.data));
}

void work(void *context, Job &job)
{
    const auto &p = *static_cast<const Program *>(context);
    job.output_size =
        primepairs_format_lines(job.input + job.start, job.size, static_cast<unsigned char>(p.encoder.delimiter),
                                static_cast<const std::uint8_t *>(job.data), job.output);
}

bool emit(void *context, Job &job)
{
    return output_text(*static_cast<Program *>(context)->encoder.out, job.output, job.output_size);
}

// The pipeline and room for each of its jobs' pairs; false without memory.
bool open_jobs(Program &p, unsigned threads, std::size_t piece)
{
    p.pipeline = pipeline_open({.threads = threads,
                                .input_capacity = piece,
                                .output_capacity = PRIMEPAIRS_ENCODE_TEXT_MAX(piece),
                                .work = work,
                                .emit = emit,
                                .context = &p});
    if (p.pipeline == nullptr) {
        return false;
    }
    const unsigned count = pipeline_threads(*p.pipeline);
    p.pairs = static_cast<std::uint8_t *>(std::calloc(count, piece));
    std::uint8_t *pairs = p.pairs;
    for (unsigned i = 0; pairs != nullptr && i < count; ++i, pairs += piece) {
        pipeline_job(*p.pipeline, i).data = pairs;
    }
    return p.pairs != nullptr;
}

} // namespace

int encode_run(char *const names[], int count, const EncodeSettings &settings, Output &out)
{
    Program p;
    primepairs_random_seed(&p.encoder.random, settings.seed);
    p.encoder.delimiter = settings.delimiter;
    p.encoder.out = &out;
    if (settings.threads > 1 && !open_jobs(p, settings.threads, settings.piece)) {
        pipeline_close(p.pipeline);
        std::free(p.pairs);
        return fail("out of memory");
    }
    const bool never_failed = false;
    const ParallelSink parallel{p.pipeline, settings.piece, split, prepare};
    const InputSink sink{start, feed, finish,        abandon,
                         end,   &p,   &never_failed, p.pipeline != nullptr ? &parallel : nullptr};
    const int status = read_inputs_through(names, count, settings.read_size, out, sink);
    pipeline_close(p.pipeline);
    std::free(p.pairs);
    return status;
}
