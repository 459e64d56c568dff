#include "encode_run.h"

#include "inputs.h"
#include "line_encoder.h"
#include "messages.h"
#include "pair_stream.h"
#include "pool.h"
#include "workers.h"

#include <primepairs/random.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Jobs a thread may hold: one being worked while one waits to go out.
constexpr unsigned jobs_a_thread = 2;

// A slot's job: its bytes, the pairs they take, and the value lines they
// become.
struct EncodeJob {
    char *input = nullptr;
    std::size_t start = 0;
    std::size_t size = 0;
    std::uint64_t number = 0; // in the run of the input
    std::uint64_t from = 0;   // the pairs before its own, of every input so far
    std::size_t count = 0;    // its pairs
    Claim claim;              // the blocks it draws
    std::uint8_t *pairs = nullptr;
    char *output = nullptr;
    std::size_t output_size = 0;
};

// The program.  On one thread, every byte through the encoder's draws; with
// threads, every byte's pair from the pair stream, as the jobs need them,
// and the bytes that come slowly through feed from there too.
struct Program {
    LineEncoder encoder;
    Pool *pool = nullptr;
    EncodeJob *jobs = nullptr; // one a slot
    PairStream *pairs = nullptr;
    std::uint64_t needed = 0; // the pairs of the bytes so far, in order
    // Jobs' worth of pairs a job's claim reaches past its own, once the
    // run is under way: see place.
    unsigned ahead = 0;
    std::uint8_t *feed_pairs = nullptr;
    char *feed_text = nullptr;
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

// With threads, bytes that came slowly, every job before them out: their
// pairs from the stream, a block of bytes at a time.
bool feed_from_stream(void *context, const char *bytes, std::size_t size)
{
    auto &p = *static_cast<Program *>(context);
    const char delimiter = p.encoder.delimiter;
    for (const char *const stop = bytes + size; bytes != stop;) {
        const std::size_t some = std::min(static_cast<std::size_t>(stop - bytes), encode_block);
        const std::size_t count = count_other(bytes, some, delimiter);
        pair_stream_take(*p.pairs, p.needed, count, p.feed_pairs);
        p.needed += count;
        pair_stream_release(*p.pairs, p.needed);
        const std::size_t written =
            primepairs_format_lines(bytes, some, static_cast<unsigned char>(delimiter), p.feed_pairs, p.feed_text);
        if (!output_text(*p.encoder.out, p.feed_text, written)) {
            return false;
        }
        bytes += some;
    }
    return true;
}

char *job_buffer(void *context, unsigned slot)
{
    return static_cast<Program *>(context)->jobs[slot].input;
}

void take_job(void *context, unsigned slot, std::uint64_t number, std::size_t start, std::size_t size)
{
    EncodeJob &job = static_cast<Program *>(context)->jobs[slot];
    job.number = number;
    job.start = start;
    job.size = size;
}

// In the jobs' order: a job's pairs placed after those of the jobs before,
// and blocks claimed, drawn by this job, that will hold the pairs of the
// jobs as many places after it as there are threads.  Drawing a block
// takes about as long as that many steps, so a job finds its own pairs
// drawn when it comes to them and need not sleep till they are: on 8 of
// 15 processors, 35 ms for 100 MB where claims for its own pairs alone
// took 49.  On two threads, pairs drawn on the other processor cost a
// fifth more CPU time than the waits they save, and no job claims ahead.
// A job reaches ahead by as many pairs as its own a place (a piece of
// delimiters alone claims nothing), and the first jobs by one place more
// each, so that no job draws every thread's blocks before its own.
void place(void *context, unsigned slot)
{
    auto &p = *static_cast<Program *>(context);
    EncodeJob &job = p.jobs[slot];
    job.from = p.needed;
    p.needed += job.count;
    const std::uint64_t ahead = std::min<std::uint64_t>(job.number, p.ahead) * job.count;
    job.claim = pair_stream_claim(*p.pairs, p.needed + ahead);
}

// A job's pairs: counted, placed in order, drawn, gathered and written
// with the bytes.
void work(void *context, unsigned slot)
{
    auto &p = *static_cast<Program *>(context);
    EncodeJob &job = p.jobs[slot];
    const char *const bytes = job.input + job.start;
    job.count = count_other(bytes, job.size, p.encoder.delimiter);
    job.claim = Claim{};
    const bool went_on = pool_step(*p.pool, job.number);
    // The blocks its step claimed are drawn, even once the run stops: the
    // jobs after it that go on take pairs from them.
    pair_stream_draw(*p.pairs, job.claim);
    if (!went_on) {
        return; // the job is dropped
    }
    pair_stream_take(*p.pairs, job.from, job.count, job.pairs);
    job.output_size = primepairs_format_lines(bytes, job.size, static_cast<unsigned char>(p.encoder.delimiter),
                                              job.pairs, job.output);
}

bool finish_job(void *context, unsigned slot)
{
    auto &p = *static_cast<Program *>(context);
    const EncodeJob &job = p.jobs[slot];
    pair_stream_release(*p.pairs, job.from + job.count);
    return output_text(*p.encoder.out, job.output, job.output_size);
}

void close_jobs(Program &p)
{
    const unsigned count = p.pool != nullptr ? pool_slots(*p.pool) : 0;
    pool_close(p.pool);
    p.pool = nullptr;
    for (unsigned i = 0; p.jobs != nullptr && i < count; ++i) {
        std::free(p.jobs[i].input);
        std::free(p.jobs[i].pairs);
        std::free(p.jobs[i].output);
    }
    std::free(p.jobs);
    p.jobs = nullptr;
    pair_stream_close(p.pairs);
    p.pairs = nullptr;
    std::free(p.feed_pairs);
    std::free(p.feed_text);
    p.feed_pairs = nullptr;
    p.feed_text = nullptr;
}

// The pool, each slot's room and the pair stream; false without memory.
bool open_jobs(Program &p, unsigned threads, std::size_t piece, std::uint32_t seed)
{
    p.pool = pool_open(threads, jobs_a_thread * threads);
    if (p.pool == nullptr) {
        return false;
    }
    const unsigned count = pool_slots(*p.pool);
    p.jobs = static_cast<EncodeJob *>(std::calloc(count, sizeof(EncodeJob)));
    if (p.jobs == nullptr) {
        return false;
    }
    for (unsigned i = 0; i < count; ++i) {
        EncodeJob &job = p.jobs[i];
        job = EncodeJob{};
        job.input = static_cast<char *>(std::malloc(piece));
        job.pairs = static_cast<std::uint8_t *>(std::malloc(piece));
        job.output = static_cast<char *>(std::malloc(PRIMEPAIRS_ENCODE_TEXT_MAX(piece)));
        if (job.input == nullptr || job.pairs == nullptr || job.output == nullptr) {
            return false;
        }
    }
    // Blocks of as many attempts as a piece has bytes, nine in ten of them
    // kept: the pairs from the oldest job not yet out to the last claimed
    // are a piece for each slot, one more and those drawn ahead, in fewer
    // than twice as many blocks, and a few more where a job's pairs start
    // and end within one.
    p.ahead = threads > 2 ? threads : 0;
    const std::size_t attempts = std::max<std::size_t>(piece, 64);
    p.pairs = pair_stream_open(seed, attempts, 2 * (count + p.ahead) + 6);
    p.feed_pairs = static_cast<std::uint8_t *>(std::malloc(encode_block));
    p.feed_text = static_cast<char *>(std::malloc(PRIMEPAIRS_ENCODE_TEXT_MAX(encode_block)));
    return p.pairs != nullptr && p.feed_pairs != nullptr && p.feed_text != nullptr;
}

} // namespace

int encode_run(char *const names[], int count, const EncodeSettings &settings, Output &out)
{
    Program p;
    primepairs_random_seed(&p.encoder.random, settings.seed);
    p.encoder.delimiter = settings.delimiter;
    p.encoder.out = &out;
    open_threads_that_fit(
        threads_for_inputs(settings.threads, names, count, settings.piece),
        [&p, &settings](unsigned threads) { return open_jobs(p, threads, settings.piece, settings.seed); },
        [&p] { close_jobs(p); });
    const bool never_failed = false;
    InputSink sink{start, feed, finish, abandon, end, &p, &never_failed};
    if (p.pool != nullptr) {
        sink.feed = feed_from_stream;
        sink.pool = p.pool;
        sink.piece = settings.piece;
        sink.buffer = job_buffer;
        sink.job = take_job;
        sink.work = work;
        sink.finish_job = finish_job;
        sink.step = place;
    }
    const int status = read_inputs_through(names, count, settings.read_size, out, sink);
    close_jobs(p);
    return status;
}
