#include "pipeline.h"

#include "threads.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr int turns = 0;  // the read turn is free, a job was emitted, or an emit said stop
constexpr int rounds = 1; // an input's reading began, a worker left it, or the workers must end

} // namespace

// A worker's start: its pipeline and its job.
struct Worker {
    Pipeline *pipeline;
    Job *job;
};

// Jobs are numbered in the order they are filled, and emitted in that order.
struct Pipeline {
    PipelineSetup setup;
    Job *jobs = nullptr; // one a thread, the main thread's first
    Worker *workers = nullptr;
    Thread **threads = nullptr;
    Lock *lock = nullptr;
    unsigned started = 0;
    // The rest under the lock.
    bool tried_threads = false;
    bool closing = false;
    std::uint64_t round = 0; // inputs whose reading began
    unsigned active = 0;     // workers in a round
    bool (*fill)(void *reader, Job &job) = nullptr;
    void *reader = nullptr;
    bool reading = false;   // a thread is in fill
    bool read_over = false; // fill said the input is done
    bool stopped = false;   // an emit said stop: for good
    std::uint64_t filled = 0;
    std::uint64_t emitted = 0;
};

namespace {

void *allocate(std::size_t size)
{
    return size == 0 ? nullptr : std::malloc(size);
}

void free_all(Pipeline *p)
{
    for (unsigned i = 0; p->jobs != nullptr && i < p->setup.threads; ++i) {
        std::free(p->jobs[i].input);
        std::free(p->jobs[i].output);
    }
    std::free(p->jobs);
    std::free(p->workers);
    std::free(p->threads);
    lock_close(p->lock);
    std::free(p);
}

void work_loop(void *argument);

// Starts the workers, with the lock taken: they join the round under way.
void start_threads(Pipeline &p)
{
    p.tried_threads = true;
    while (p.started + 1 < p.setup.threads) {
        Thread *thread = thread_start(work_loop, &p.workers[p.started + 1]);
        if (thread == nullptr) {
            break; // as many as there are; none, and the main thread works alone
        }
        p.threads[p.started++] = thread;
    }
}

// A thread's part in reading an input, with the lock taken: it fills its
// job when the read turn is its own, works it, and emits it when every job
// filled before it is out; then again, until the input is done.
void take_part(Pipeline &p, Job &job)
{
    for (;;) {
        while (p.reading && !p.read_over && !p.stopped) {
            lock_wait(*p.lock, turns);
        }
        if (p.read_over || p.stopped) {
            return;
        }
        p.reading = true;
        lock_give(*p.lock);
        job.start = 0;
        job.size = 0;
        job.output_size = 0;
        const bool more = p.fill(p.reader, job);
        lock_take(*p.lock);
        p.reading = false;
        p.read_over = !more;
        lock_broadcast(*p.lock, turns);
        if (!more) {
            return;
        }
        const std::uint64_t number = p.filled++;
        if (!p.tried_threads) {
            start_threads(p);
        }
        lock_give(*p.lock);
        p.setup.work(p.setup.context, job);
        lock_take(*p.lock);
        while (p.emitted != number && !p.stopped) {
            lock_wait(*p.lock, turns);
        }
        if (p.stopped) {
            return;
        }
        lock_give(*p.lock);
        const bool went_out = p.setup.emit(p.setup.context, job);
        lock_take(*p.lock);
        ++p.emitted;
        p.stopped = !went_out;
        lock_broadcast(*p.lock, turns);
    }
}

void work_loop(void *argument)
{
    const Worker &worker = *static_cast<const Worker *>(argument);
    Pipeline &p = *worker.pipeline;
    std::uint64_t seen = 0; // the last round this worker joined
    lock_take(*p.lock);
    for (;;) {
        // A worker that joins a round once it is over finds nothing to
        // do.
        while (!p.closing && p.round == seen) {
            lock_wait(*p.lock, rounds);
        }
        if (p.closing) {
            break;
        }
        seen = p.round;
        ++p.active;
        take_part(p, *worker.job);
        --p.active;
        lock_broadcast(*p.lock, rounds);
    }
    lock_give(*p.lock);
}

} // namespace

Pipeline *pipeline_open(const PipelineSetup &setup)
{
    auto *p = static_cast<Pipeline *>(std::malloc(sizeof(Pipeline)));
    if (p == nullptr) {
        return nullptr;
    }
    *p = Pipeline{};
    p->setup = setup;
    p->setup.threads = setup.threads < 1 ? 1 : setup.threads;
    const unsigned threads = p->setup.threads;
    p->lock = lock_open();
    p->jobs = static_cast<Job *>(std::calloc(threads, sizeof(Job)));
    p->workers = static_cast<Worker *>(std::calloc(threads, sizeof(Worker)));
    // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
    p->threads = static_cast<Thread **>(std::calloc(threads, sizeof(Thread *)));
    bool whole = p->lock != nullptr && p->jobs != nullptr && p->workers != nullptr && p->threads != nullptr;
    for (unsigned i = 0; whole && i < threads; ++i) {
        Job &job = p->jobs[i];
        job = Job{};
        job.input = static_cast<char *>(allocate(setup.input_capacity));
        job.output = static_cast<char *>(allocate(setup.output_capacity));
        p->workers[i] = Worker{p, &job};
        whole = (job.input != nullptr || setup.input_capacity == 0) &&
                (job.output != nullptr || setup.output_capacity == 0);
    }
    if (!whole) {
        free_all(p);
        return nullptr;
    }
    return p;
}

void pipeline_close(Pipeline *pipeline)
{
    if (pipeline == nullptr) {
        return;
    }
    Pipeline &p = *pipeline;
    lock_take(*p.lock);
    p.closing = true;
    lock_broadcast(*p.lock, rounds);
    lock_give(*p.lock);
    for (unsigned i = 0; i < p.started; ++i) {
        thread_join(p.threads[i]);
    }
    free_all(pipeline);
}

unsigned pipeline_threads(const Pipeline &pipeline)
{
    return pipeline.setup.threads;
}

// cppcheck-suppress constParameter ; the job is the caller's to change
Job &pipeline_job(Pipeline &pipeline, unsigned index)
{
    return pipeline.jobs[index];
}

bool pipeline_read(Pipeline &p, bool (*fill)(void *reader, Job &job), void *reader)
{
    lock_take(*p.lock);
    p.fill = fill;
    p.reader = reader;
    p.read_over = false;
    ++p.round;
    lock_broadcast(*p.lock, rounds);
    take_part(p, p.jobs[0]);
    // The input is read, or an emit said stop.  A worker may still be in
    // fill, or working a job, after a stop: the reader is the caller's, so
    // the round ends only when every worker has left it.
    while (p.active != 0) {
        lock_wait(*p.lock, rounds);
    }
    const bool went_on = !p.stopped;
    lock_give(*p.lock);
    return went_on;
}

bool pipeline_drain(Pipeline &p)
{
    lock_take(*p.lock);
    while (p.emitted != p.filled && !p.stopped) {
        lock_wait(*p.lock, turns);
    }
    const bool went_on = !p.stopped;
    lock_give(*p.lock);
    return went_on;
}
