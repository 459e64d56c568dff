// Threads for the stream programs, over the platform's own: POSIX threads,
// or Windows' threads and condition variables, so that the Windows build
// needs no thread library beside it.
#ifndef PRIMEPAIRS_THREADS_H
#define PRIMEPAIRS_THREADS_H

#include <atomic>
#include <cstddef>

struct Thread;
struct Lock;

// The processors this process may run on, 1 at the least.
unsigned processor_count();

// A thread running run(argument), on a stack of the size the programs'
// threads need (not the platform's default, which can be 8 MiB of address
// space each); a null pointer when none could be made.
Thread *thread_start(void (*run)(void *argument), void *argument);
// Waits for the thread to end, and frees it.
void thread_join(Thread *thread);

// A mutex with two conditions to wait on; a null pointer when there is no
// memory for it.
Lock *lock_open();
void lock_close(Lock *lock);
void lock_take(Lock &lock);
void lock_give(Lock &lock);
// Gives the lock, waits until condition (0 or 1) is signalled, and takes
// it again; a wake-up may come without a signal.
void lock_wait(Lock &lock, int condition);
void lock_signal(Lock &lock, int condition);
void lock_broadcast(Lock &lock, int condition);

// Between a thread's store of news that others may sleep for and its load
// of whether any does (or a waiter's count of itself and its look at the
// news): a full fence.  The programs' atomics are sequentially consistent,
// which already forbids the store and the load to pass each other; the
// fence holds where they are run with weaker barriers.  qemu-user (7.2)
// runs AArch64's store-release and load-acquire on x86-64 with no barrier
// between the two, and a wake-up was lost there: one run in sixteen hung,
// with three threads on one-byte pieces.  It costs a barrier a hand-off.
// ThreadSanitizer models the atomics themselves, and not fences.
inline void fence_between_news_and_waiters()
{
#if !defined(__SANITIZE_THREAD__)
    std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}

#endif
