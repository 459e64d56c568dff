#include "pipeline.h"

#include "threads.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr int work_waiting = 0; // a job was handed over, or the workers must end
constexpr int job_done = 1;     // a worker ended a job

struct Slot {
    Job job;
    bool done = false; // under the lock
};

} // namespace

// A worker's start: its pipeline and its scratch.
struct Worker {
    Pipeline *pipeline;
    char *scratch;
};

// Jobs are numbered in the order they are handed over; job n lives in slot
// n % slots, which is free again once job n - slots was emitted.
struct Pipeline {
    PipelineSetup setup;
    Slot *slots = nullptr;
    Lock *lock = nullptr;
    Thread **threads = nullptr;
    Worker *workers = nullptr; // one a thread, the main thread's first
    unsigned started = 0;
    bool tried_threads = false;
    bool stopped = false;        // an emit said stop
    bool closing = false;        // under the lock
    std::uint64_t submitted = 0; // under the lock
    std::uint64_t taken = 0;     // under the lock
    std::uint64_t emitted = 0;   // the main thread's own
    bool filling = false;        // slot submitted % slots is being filled
};

namespace {

void *allocate(std::size_t size)
{
    return size == 0 ? nullptr : std::malloc(size);
}

void free_slots(Pipeline &p)
{
    for (std::size_t i = 0; p.slots != nullptr && i < p.setup.slots; ++i) {
        std::free(p.slots[i].job.input);
        std::free(p.slots[i].job.output);
    }
    std::free(p.slots);
    for (unsigned i = 0; p.workers != nullptr && i < p.setup.threads; ++i) {
        std::free(p.workers[i].scratch);
    }
    std::free(p.workers);
}

// Works the next job handed over and not yet taken, with the lock taken,
// which it gives up while it works.
void work_next(Pipeline &p, char *scratch)
{
    Slot &slot = p.slots[p.taken % p.setup.slots];
    ++p.taken;
    lock_give(*p.lock);
    p.setup.work(p.setup.context, slot.job, scratch);
    lock_take(*p.lock);
    slot.done = true;
    lock_signal(*p.lock, job_done);
}

void work_loop(void *argument)
{
    const Worker &worker = *static_cast<const Worker *>(argument);
    Pipeline &p = *worker.pipeline;
    lock_take(*p.lock);
    for (;;) {
        while (!p.closing && p.taken == p.submitted) {
            lock_wait(*p.lock, work_waiting);
        }
        if (p.closing) {
            break;
        }
        work_next(p, worker.scratch);
    }
    lock_give(*p.lock);
}

void start_threads(Pipeline &p)
{
    p.tried_threads = true;
    // The main thread works too, when it would wait: one thread fewer.
    while (p.started + 1 < p.setup.threads) {
        Thread *thread = thread_start(work_loop, &p.workers[p.started + 1]);
        if (thread == nullptr) {
            break; // as many as there are; none, and the main thread works
        }
        p.threads[p.started++] = thread;
    }
}

// Emits the oldest job once it is done; waits for it when wait is set.
// False when there is none to emit, it is not done, or its emit said stop.
bool emit_oldest(Pipeline &p, bool wait)
{
    lock_take(*p.lock);
    if (p.emitted == p.submitted) {
        lock_give(*p.lock);
        return false;
    }
    Slot &slot = p.slots[p.emitted % p.setup.slots];
    while (wait && !slot.done) {
        // The main thread is one of the threads: rather than wait, it works
        // a job no worker has taken yet.
        if (p.taken != p.submitted) {
            work_next(p, p.workers[0].scratch);
        } else {
            lock_wait(*p.lock, job_done);
        }
    }
    const bool done = slot.done;
    lock_give(*p.lock);
    if (!done) {
        return false;
    }
    ++p.emitted;
    p.stopped = !p.setup.emit(p.setup.context, slot.job);
    return !p.stopped;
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
    p->setup.slots = setup.slots < 2 ? 2 : setup.slots;
    p->setup.threads = setup.threads < 1 ? 1 : setup.threads;
    p->lock = lock_open();
    p->slots = static_cast<Slot *>(std::calloc(p->setup.slots, sizeof(Slot)));
    // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
    p->threads = static_cast<Thread **>(std::calloc(p->setup.threads, sizeof(Thread *)));
    p->workers = static_cast<Worker *>(std::calloc(p->setup.threads, sizeof(Worker)));
    bool whole = p->lock != nullptr && p->slots != nullptr && p->threads != nullptr && p->workers != nullptr;
    for (unsigned i = 0; whole && i < p->setup.threads; ++i) {
        p->workers[i] = Worker{p, static_cast<char *>(allocate(setup.scratch_capacity))};
        whole = p->workers[i].scratch != nullptr || setup.scratch_capacity == 0;
    }
    for (std::size_t i = 0; whole && i < p->setup.slots; ++i) {
        Job &job = p->slots[i].job;
        job = Job{};
        job.input = static_cast<char *>(allocate(setup.input_capacity));
        job.output = static_cast<char *>(allocate(setup.output_capacity));
        whole = (job.input != nullptr || setup.input_capacity == 0) &&
                (job.output != nullptr || setup.output_capacity == 0);
    }
    if (!whole) {
        free_slots(*p);
        std::free(p->threads);
        lock_close(p->lock);
        std::free(p);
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
    lock_broadcast(*p.lock, work_waiting);
    lock_give(*p.lock);
    for (unsigned i = 0; i < p.started; ++i) {
        thread_join(p.threads[i]);
    }
    free_slots(p);
    std::free(p.threads);
    lock_close(p.lock);
    std::free(pipeline);
}

std::size_t pipeline_slots(const Pipeline &pipeline)
{
    return pipeline.setup.slots;
}

// cppcheck-suppress constParameter ; the job is the caller's to change
Job &pipeline_slot(Pipeline &pipeline, std::size_t index)
{
    return pipeline.slots[index].job;
}

Job *pipeline_filling(Pipeline &p)
{
    if (p.stopped) {
        return nullptr;
    }
    Slot &slot = p.slots[p.submitted % p.setup.slots];
    if (!p.filling) {
        // Its last job must be out first.
        while (p.submitted - p.emitted >= p.setup.slots) {
            if (!emit_oldest(p, true)) {
                return nullptr;
            }
        }
        slot.job.output_size = 0;
        p.filling = true;
    }
    return &slot.job;
}

Job *pipeline_submit(Pipeline &p)
{
    if (!p.tried_threads) {
        start_threads(p);
    }
    Slot &slot = p.slots[p.submitted % p.setup.slots];
    if (p.started == 0) {
        p.setup.work(p.setup.context, slot.job, p.workers[0].scratch);
    }
    lock_take(*p.lock);
    slot.done = p.started == 0;
    ++p.submitted;
    lock_signal(*p.lock, work_waiting);
    lock_give(*p.lock);
    p.filling = false;
    // What is done goes out now, so that output keeps pace with input.
    while (emit_oldest(p, false)) {
    }
    return pipeline_filling(p);
}

bool pipeline_drain(Pipeline &p)
{
    while (!p.stopped && emit_oldest(p, true)) {
    }
    return !p.stopped;
}
