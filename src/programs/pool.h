// Threads that work numbered jobs and finish them in order, as pigz's and
// zstd's do.  Each job is taken (its input read) into a slot of its own,
// worked by whichever thread took it, and finished (its output written) in
// the order of the numbers by whichever thread is free when its turn comes:
// no thread waits for the jobs before its own to go out, it takes another.
// Job n lives in slot n % slots, so a job is taken only once the job a
// round of slots before it is finished: memory is the slots', whatever the
// input.  Every wait is for one job's news (its slot free, its turn), and
// that news wakes the waiters of that slot alone.
#ifndef PRIMEPAIRS_POOL_H
#define PRIMEPAIRS_POOL_H

#include <cstdint>

// What a program gives the pool for a run of jobs.
struct PoolJobs {
    // Fills slot with job number: true to have it worked and finished,
    // false where there are no more (the input's end, or the program must
    // stop), whereupon no job from number on is taken or finished.  Called
    // by one thread at a time, in the order of the numbers, where in_turn is
    // set (an input read as it comes); by many at once otherwise.
    bool (*take)(void *context, unsigned slot, std::uint64_t number) = nullptr;
    void (*work)(void *context, unsigned slot) = nullptr;
    // In the order of the numbers, one at a time: false to stop.
    bool (*finish)(void *context, unsigned slot) = nullptr;
    // A short step of the work, if any, in the order of the numbers, one
    // at a time, run by whichever thread finds the jobs ready for it: see
    // pool_step.
    void (*step)(void *context, unsigned slot) = nullptr;
    void *context = nullptr;
    bool in_turn = false;
};

struct Pool;

// A pool of threads threads (the caller's among them; the others start at
// the first job taken) and slots slots, at least as many; a null pointer
// when there is no memory.
Pool *pool_open(unsigned threads, unsigned slots);
// Ends the threads and frees it all.  A null pointer is taken and ignored.
void pool_close(Pool *pool);

unsigned pool_threads(const Pool &pool);
unsigned pool_slots(const Pool &pool);

// Takes, works and finishes jobs from number 0 on, the calling thread
// among the workers, until a take says there are no more or a finish says
// stop.  Returns once every job taken is finished or dropped and every
// thread has left the run: false after a stop.
bool pool_run(Pool &pool, const PoolJobs &jobs);

// For take: waits until every job before number is finished, so that take
// may write output itself; false after a stop.
bool pool_drain(Pool &pool, std::uint64_t number);

// For work, where the jobs have a step: job number is ready for it.  Runs
// the steps of the jobs ready in order, from the first not yet run, as far
// as they are ready, and returns once number's own is run: false after a
// stop, when the job is dropped anyway.  Every job of a run calls it.  So
// a job that comes to its step before the one ahead of it leaves its step
// to that one's thread, and no thread waits on each job before it in turn.
bool pool_step(Pool &pool, std::uint64_t number);

#endif
