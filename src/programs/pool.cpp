#include "pool.h"

#include "threads.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// The counts jobs move through are atomic and read without a lock, so
// that a job goes from its take to its finish without one where no thread
// waits.  A thread that must wait says so in its slot's waiters, under the
// slot's own lock, and checks again before it sleeps; news for a slot
// takes that lock only where the slot has waiters.  The pool's lock is for
// the runs' beginnings and ends.  Every atomic is sequentially
// consistent: a waiter's count and the news it waits for are written each
// before the other is read, with a full fence between where the news is
// a plain store (threads.h says why).
namespace {

// A slot's waiters: the claim of the job a round of slots later, for the
// slot to be free; the job in it, for its turn, its turn to take, or every
// job before it to be finished.
struct Slot {
    Lock *news = nullptr; // its own lock, and its first condition for its news
    std::atomic<unsigned> waiters{0};
    std::atomic<bool> worked{false};  // its job is worked and waits to be finished
    std::atomic<bool> to_step{false}; // its job is ready for its step
};

} // namespace

struct Pool {
    Slot *slots = nullptr;
    Thread **workers = nullptr;
    Lock *lock = nullptr; // its first condition: a run began, the last thread left one, or the pool closes
    unsigned threads = 1;
    unsigned slot_count = 1;
    unsigned started = 0;
    // Under the lock.
    unsigned busy = 0;     // threads in the run under way
    std::uint64_t run = 0; // runs begun
    PoolJobs jobs;         // the run's, set before it starts
    bool tried_threads = false;
    bool closing = false;
    bool open = false; // the run may be joined: it has not ended
    // The run's counts.
    std::atomic<bool> stopped{false};           // a finish said stop
    std::atomic<bool> stepping{false};          // a thread is running steps
    std::atomic<bool> finishing{false};         // a thread is finishing jobs
    std::atomic<std::uint64_t> next{0};         // the next number to claim
    std::atomic<std::uint64_t> end{UINT64_MAX}; // the first number a take said is past the jobs
    std::atomic<std::uint64_t> taken{0};        // numbers whose take, in turn, is over
    std::atomic<std::uint64_t> stepped{0};      // numbers whose step is run
    std::atomic<std::uint64_t> finished{0};     // numbers finished
};

namespace {

Slot &slot_of(const Pool &p, std::uint64_t number)
{
    return p.slots[number % p.slot_count];
}

// After a stop or the jobs' end, no claim goes on.
bool over(const Pool &p, std::uint64_t number)
{
    return p.stopped.load() || number >= p.end.load();
}

void tell_slot(Slot &slot)
{
    lock_take(*slot.news);
    lock_broadcast(*slot.news, 0);
    lock_give(*slot.news);
}

// Wakes the waiters of number's slot, if it has any.
void tell(const Pool &p, std::uint64_t number)
{
    Slot &slot = slot_of(p, number);
    fence_between_news_and_waiters();
    if (slot.waiters.load() != 0) {
        tell_slot(slot);
    }
}

// Wakes every waiter: after a stop or the jobs' end, which end every wait.
void tell_all(Pool &p)
{
    for (unsigned i = 0; i < p.slot_count; ++i) {
        tell_slot(p.slots[i]);
    }
}

// Waits on number's slot until ready(p, number) or the run is over; true
// when ready.
template <typename Ready> bool wait_for(Pool &p, std::uint64_t number, Ready ready)
{
    if (ready(p, number)) {
        return !over(p, number);
    }
    Slot &slot = slot_of(p, number);
    lock_take(*slot.news);
    slot.waiters.fetch_add(1);
    while (!ready(p, number) && !over(p, number)) {
        lock_wait(*slot.news, 0);
    }
    slot.waiters.fetch_sub(1);
    lock_give(*slot.news);
    return ready(p, number) && !over(p, number);
}

bool slot_free(const Pool &p, std::uint64_t number)
{
    return number - p.finished.load() < p.slot_count;
}

bool turn_to_take(const Pool &p, std::uint64_t number)
{
    return p.taken.load() == number;
}

bool all_before_finished(const Pool &p, std::uint64_t number)
{
    return p.finished.load() == number;
}

bool step_run(const Pool &p, std::uint64_t number)
{
    return p.stepped.load() > number;
}

// Runs the steps of the jobs ready in order, as finish_ready finishes them.
void step_ready(Pool &p)
{
    for (;;) {
        std::uint64_t number = p.stepped.load();
        if (over(p, number) || !slot_of(p, number).to_step.load() || p.stepping.exchange(true)) {
            return;
        }
        number = p.stepped.load(); // as in finish_ready
        while (!over(p, number) && slot_of(p, number).to_step.load()) {
            p.jobs.step(p.jobs.context, static_cast<unsigned>(number % p.slot_count));
            slot_of(p, number).to_step.store(false);
            p.stepped.store(number + 1);
            tell(p, number);
            ++number;
        }
        p.stepping.store(false);
        fence_between_news_and_waiters(); // before the look for a step left to this thread
    }
}

// Finishes jobs in order from the next one, as long as each is worked; one
// thread at a time does.  A job worked while the finishing thread was
// letting go is seen when it looks again.
void finish_ready(Pool &p)
{
    for (;;) {
        std::uint64_t number = p.finished.load();
        if (over(p, number) || !slot_of(p, number).worked.load() || p.finishing.exchange(true)) {
            return;
        }
        // Read again: another thread may have finished it, and more, since.
        number = p.finished.load();
        while (!over(p, number) && slot_of(p, number).worked.load()) {
            const bool went_out = p.jobs.finish(p.jobs.context, static_cast<unsigned>(number % p.slot_count));
            if (!went_out) {
                p.stopped.store(true); // before the finish is seen: no drain goes on after it
            }
            slot_of(p, number).worked.store(false);
            p.finished.store(number + 1);
            if (!went_out) {
                tell_all(p);
                break;
            }
            tell(p, number);     // the slot is free for the job a round later
            tell(p, number + 1); // the next job's drain
            ++number;
        }
        p.finishing.store(false);
        fence_between_news_and_waiters(); // before the look for a job left to this thread
    }
}

void start_workers(Pool &p);

// A thread's part in a run: claims the next number, waits for its slot,
// takes the job, works it and leaves it to be finished in order; then
// again, until the jobs end or a stop.
void take_part(Pool &p)
{
    for (;;) {
        const std::uint64_t number = p.next.fetch_add(1);
        if (over(p, number)) {
            return;
        }
        // The slot is free once the job a round before is finished; a job
        // taken in turn waits for the take before it too.
        if (!wait_for(p, number, slot_free) || (p.jobs.in_turn && !wait_for(p, number, turn_to_take))) {
            return;
        }
        const auto index = static_cast<unsigned>(number % p.slot_count);
        const bool more = p.jobs.take(p.jobs.context, index, number);
        if (!more) {
            // The end is known before the next take in turn may start.
            std::uint64_t end = p.end.load();
            while (number < end && !p.end.compare_exchange_weak(end, number)) {
            }
        }
        if (p.jobs.in_turn) {
            p.taken.store(number + 1);
            tell(p, number + 1);
        }
        if (!more) {
            tell_all(p);
            return;
        }
        if (number == 0) {
            lock_take(*p.lock);
            if (!p.tried_threads) {
                start_workers(p);
            }
            lock_give(*p.lock);
        }
        p.jobs.work(p.jobs.context, index);
        if (over(p, number)) {
            return; // dropped
        }
        slot_of(p, number).worked.store(true);
        fence_between_news_and_waiters(); // before the look for a thread finishing
        finish_ready(p);
    }
}

void work_loop(void *argument)
{
    Pool &p = *static_cast<Pool *>(argument);
    std::uint64_t seen = 0; // the last run this thread joined
    lock_take(*p.lock);
    for (;;) {
        while (!p.closing && !(p.open && p.run != seen)) {
            lock_wait(*p.lock, 0);
        }
        if (p.closing) {
            break;
        }
        seen = p.run;
        ++p.busy;
        lock_give(*p.lock);
        take_part(p);
        lock_take(*p.lock);
        if (--p.busy == 0) {
            lock_broadcast(*p.lock, 0);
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
        lock_close(p->slots[i].news);
        p->slots[i].~Slot();
    }
    std::free(p->slots);
    std::free(p->workers);
    lock_close(p->lock);
    p->~Pool();
    std::free(p);
}

} // namespace

Pool *pool_open(unsigned threads, unsigned slots)
{
    void *memory = std::malloc(sizeof(Pool));
    if (memory == nullptr) {
        return nullptr;
    }
    auto *p = new (memory) Pool;
    p->threads = threads < 1 ? 1 : threads;
    p->slot_count = slots < p->threads ? p->threads : slots;
    p->lock = lock_open();
    p->slots = static_cast<Slot *>(std::calloc(p->slot_count, sizeof(Slot)));
    // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
    p->workers = static_cast<Thread **>(std::calloc(p->threads, sizeof(Thread *)));
    bool whole = p->lock != nullptr && p->slots != nullptr && p->workers != nullptr;
    for (unsigned i = 0; p->slots != nullptr && i < p->slot_count; ++i) {
        new (&p->slots[i]) Slot;
        p->slots[i].news = whole ? lock_open() : nullptr;
        whole = whole && p->slots[i].news != nullptr;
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
    lock_broadcast(*p.lock, 0);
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
    p.next.store(0);
    p.end.store(UINT64_MAX);
    p.stopped.store(false);
    p.taken.store(0);
    p.stepped.store(0);
    p.stepping.store(false);
    p.finished.store(0);
    p.finishing.store(false);
    // A run that stopped leaves jobs worked and never finished.
    for (unsigned i = 0; i < p.slot_count; ++i) {
        p.slots[i].worked.store(false);
        p.slots[i].to_step.store(false);
    }
    ++p.run;
    p.open = true;
    ++p.busy;
    lock_broadcast(*p.lock, 0);
    lock_give(*p.lock);
    take_part(p);
    // A worker may still be in a take or a work after the end or a stop:
    // what they use is the caller's, so the run ends when every one has
    // left it, and none joins it from here.
    lock_take(*p.lock);
    p.open = false;
    --p.busy;
    while (p.busy != 0) {
        lock_wait(*p.lock, 0);
    }
    const bool went_on = !p.stopped.load();
    lock_give(*p.lock);
    return went_on;
}

bool pool_drain(Pool &p, std::uint64_t number)
{
    return wait_for(p, number, all_before_finished);
}

bool pool_step(Pool &p, std::uint64_t number)
{
    slot_of(p, number).to_step.store(true);
    fence_between_news_and_waiters(); // before the look for a thread stepping
    step_ready(p);
    return wait_for(p, number, step_run);
}
