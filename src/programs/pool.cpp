#include "pool.h"

#include "threads.h"

#include <cstdint>
#include <cstdlib>

// A slot's news, under the pool's lock, and the condition its waiters
// wait on: the claim of the job a round of slots later waits for the slot
// to be free; the job in it waits for its turn, to take in turn, or for
// every job before it to be finished.
struct Slot {
    Condition *news = nullptr;
    bool worked = false; // its job is worked and waits to be finished
};

struct Pool {
    unsigned threads = 1;
    unsigned slot_count = 1;
    Slot *slots = nullptr;
    Thread **workers = nullptr;
    unsigned started = 0;
    Lock *lock = nullptr;
    Condition *rounds = nullptr; // a run began, the last thread left one, or the pool closes
    // The rest under the lock.
    bool tried_threads = false;
    bool closing = false;
    std::uint64_t run = 0;  // runs begun
    unsigned busy = 0;      // threads in the run under way
    PoolJobs jobs;          // the run's
    std::uint64_t next = 0; // the next number to claim
    std::uint64_t end = UINT64_MAX; // the first number a take said is past the jobs
    bool stopped = false;           // a finish said stop
    std::uint64_t taken = 0;        // numbers whose take, in turn, is over
    std::uint64_t passed = 0;       // numbers past their turn of pool_turn
    std::uint64_t finished = 0;     // numbers finished
    bool finishing = false;         // a thread is finishing jobs
};

namespace {

Slot &slot_of(Pool &p, std::uint64_t number)
{
    return p.slots[number % p.slot_count];
}

void tell(Pool &p, std::uint64_t number)
{
    condition_broadcast(*slot_of(p, number).news);
}

// After a stop or the jobs' end, no claim goes on.
bool over(const Pool &p, std::uint64_t number)
{
    return p.stopped || number >= p.end;
}

// Wakes every waiter: after a stop or the jobs' end, which end every wait.
void wake_all(Pool &p)
{
    for (unsigned i = 0; i < p.slot_count; ++i) {
        condition_broadcast(*p.slots[i].news);
    }
}

void stop_all(Pool &p)
{
    p.stopped = true;
    wake_all(p);
}

// Finishes jobs in order from the next one, as long as each is worked,
// with the lock taken; one thread at a time does.
void finish_ready(Pool &p)
{
    if (p.finishing) {
        return;
    }
    p.finishing = true;
    while (!over(p, p.finished) && slot_of(p, p.finished).worked) {
        const std::uint64_t number = p.finished;
        lock_give(*p.lock);
        const bool went_out = p.jobs.finish(p.jobs.context, static_cast<unsigned>(number % p.slot_count));
        lock_take(*p.lock);
        slot_of(p, number).worked = false;
        p.finished = number + 1;
        tell(p, number);     // the slot is free for the job a round later
        tell(p, number + 1); // the next job's drain
        if (!went_out) {
            stop_all(p);
        }
    }
    p.finishing = false;
}

void start_workers(Pool &p);

// A thread's part in a run, with the lock taken: claims the next number,
// waits for its slot, takes the job, works it and leaves it to be finished
// in order; then again, until the jobs end or a stop.
void take_part(Pool &p)
{
    for (;;) {
        if (over(p, p.next)) {
            return;
        }
        const std::uint64_t number = p.next++;
        Slot &slot = slot_of(p, number);
        // The slot is free once the job a round before is finished; a job
        // taken in turn waits for the take before it too.
        while (!over(p, number) && (number - p.finished >= p.slot_count || (p.jobs.in_turn && p.taken != number))) {
            condition_wait(*slot.news, *p.lock);
        }
        if (over(p, number)) {
            return;
        }
        const auto index = static_cast<unsigned>(number % p.slot_count);
        lock_give(*p.lock);
        const bool more = p.jobs.take(p.jobs.context, index, number);
        lock_take(*p.lock);
        if (p.jobs.in_turn) {
            p.taken = number + 1;
            tell(p, number + 1);
        }
        if (!more) {
            if (number < p.end) {
                p.end = number;
                wake_all(p);
            }
            return;
        }
        if (!p.tried_threads) {
            start_workers(p);
        }
        lock_give(*p.lock);
        p.jobs.work(p.jobs.context, index);
        lock_take(*p.lock);
        if (over(p, number)) {
            return; // dropped
        }
        slot.worked = true;
        if (number == p.finished) {
            finish_ready(p);
        }
    }
}

void work_loop(void *argument)
{
    Pool &p = *static_cast<Pool *>(argument);
    std::uint64_t seen = 0; // the last run this thread joined
    lock_take(*p.lock);
    for (;;) {
        while (!p.closing && p.run == seen) {
            condition_wait(*p.rounds, *p.lock);
        }
        if (p.closing) {
            break;
        }
        seen = p.run;
        ++p.busy;
        take_part(p);
        if (--p.busy == 0) {
            condition_broadcast(*p.rounds);
        }
    }
    lock_give(*p.lock);
}

// Starts the workers, with the lock taken: they join the run under way.
// As many as start; none, and the calling thread works alone.
void start_workers(Pool &p)
{
    p.tried_threads = true;
    while (p.started + 1 < p.threads) {
        Thread *thread = thread_start(work_loop, &p);
        if (thread == nullptr) {
            break;
        }
        p.workers[p.started++] = thread;
    }
}

void free_all(Pool *p)
{
    for (unsigned i = 0; p->slots != nullptr && i < p->slot_count; ++i) {
        condition_close(p->slots[i].news);
    }
    std::free(p->slots);
    std::free(p->workers);
    condition_close(p->rounds);
    lock_close(p->lock);
    std::free(p);
}

} // namespace

Pool *pool_open(unsigned threads, unsigned slots)
{
    auto *p = static_cast<Pool *>(std::malloc(sizeof(Pool)));
    if (p == nullptr) {
        return nullptr;
    }
    *p = Pool{};
    p->threads = threads < 1 ? 1 : threads;
    p->slot_count = slots < p->threads ? p->threads : slots;
    p->lock = lock_open();
    p->rounds = condition_open();
    p->slots = static_cast<Slot *>(std::calloc(p->slot_count, sizeof(Slot)));
    // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
    p->workers = static_cast<Thread **>(std::calloc(p->threads, sizeof(Thread *)));
    bool whole = p->lock != nullptr && p->rounds != nullptr && p->slots != nullptr && p->workers != nullptr;
    for (unsigned i = 0; whole && i < p->slot_count; ++i) {
        p->slots[i].news = condition_open();
        whole = p->slots[i].news != nullptr;
    }
    if (!whole) {
        free_all(p);
        return nullptr;
    }
    return p;
}

void pool_close(Pool *pool)
{
    if (pool == nullptr) {
        return;
    }
    Pool &p = *pool;
    lock_take(*p.lock);
    p.closing = true;
    condition_broadcast(*p.rounds);
    lock_give(*p.lock);
    for (unsigned i = 0; i < p.started; ++i) {
        thread_join(p.workers[i]);
    }
    free_all(pool);
}

unsigned pool_threads(const Pool &pool)
{
    return pool.threads;
}

unsigned pool_slots(const Pool &pool)
{
    return pool.slot_count;
}

bool pool_run(Pool &p, const PoolJobs &jobs)
{
    lock_take(*p.lock);
    p.jobs = jobs;
    p.next = 0;
    p.end = UINT64_MAX;
    p.stopped = false;
    p.taken = 0;
    p.passed = 0;
    p.finished = 0;
    ++p.run;
    ++p.busy;
    condition_broadcast(*p.rounds);
    take_part(p);
    // A worker may still be in a take or a work after the end or a stop:
    // what they use is the caller's, so the run ends when every one has
    // left it.
    --p.busy;
    while (p.busy != 0) {
        condition_wait(*p.rounds, *p.lock);
    }
    const bool went_on = !p.stopped;
    lock_give(*p.lock);
    return went_on;
}

bool pool_drain(Pool &p, std::uint64_t number)
{
    lock_take(*p.lock);
    while (p.finished != number && !over(p, number)) {
        condition_wait(*slot_of(p, number).news, *p.lock);
    }
    const bool went_on = !p.stopped;
    lock_give(*p.lock);
    return went_on;
}

bool pool_turn(Pool &p, std::uint64_t number)
{
    lock_take(*p.lock);
    while (p.passed != number && !over(p, number)) {
        condition_wait(*slot_of(p, number).news, *p.lock);
    }
    const bool went_on = !p.stopped;
    lock_give(*p.lock);
    return went_on;
}

void pool_pass(Pool &p, std::uint64_t number)
{
    lock_take(*p.lock);
    p.passed = number + 1;
    tell(p, number + 1);
    lock_give(*p.lock);
}
