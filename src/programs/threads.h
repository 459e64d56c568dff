// Threads for the stream programs, over the platform's own: POSIX threads,
// or Windows' threads and condition variables, so that the Windows build
// needs no thread library beside it.
#ifndef PRIMEPAIRS_THREADS_H
#define PRIMEPAIRS_THREADS_H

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

#endif
