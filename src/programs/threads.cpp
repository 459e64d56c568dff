#include "threads.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#endif

namespace {

// The most a thread of the programs' takes of its stack is a few KiB; the
// library's seed search a little more.
constexpr std::size_t thread_stack = std::size_t{512} * 1024;

struct Start {
    void (*run)(void *argument);
    void *argument;
};

#ifdef _WIN32
using Handle = HANDLE;
using Mutex = SRWLOCK;
using PlatformCondition = CONDITION_VARIABLE;
#else
using Handle = pthread_t;
using Mutex = pthread_mutex_t;
using PlatformCondition = pthread_cond_t;
#endif

} // namespace

// Lives on the heap from thread_start to thread_join, because the running thread reads start from
// it after thread_start may have returned.
struct Thread {
    Handle handle;
    Start start;
};

struct Lock {
    Mutex mutex;
    PlatformCondition conditions[2];
};

#ifdef _WIN32

unsigned processor_count()
{
    // Counts over every processor group, as one group holds at most 64 processors; a failed call
    // gives 0, which becomes 1.
    const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return count > 0 ? static_cast<unsigned>(count) : 1U;
}

namespace {

DWORD WINAPI thread_main(LPVOID thread)
{
    const Start &start = static_cast<Thread *>(thread)->start;
    start.run(start.argument);
    return 0;
}

} // namespace

Thread *thread_start(void (*run)(void *argument), void *argument)
{
    auto *thread = static_cast<Thread *>(std::malloc(sizeof(Thread)));
    if (thread == nullptr) {
        return nullptr;
    }
    thread->start = Start{run, argument};
    thread->handle =
        CreateThread(nullptr, thread_stack, thread_main, thread, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread->handle == nullptr) {
        std::free(thread);
        return nullptr;
    }
    return thread;
}

void thread_join(Thread *thread)
{
    (void)WaitForSingleObject(thread->handle, INFINITE);
    (void)CloseHandle(thread->handle);
    std::free(thread);
}

Lock *lock_open()
{
    auto *lock = static_cast<Lock *>(std::malloc(sizeof(Lock)));
    if (lock != nullptr) {
        InitializeSRWLock(&lock->mutex);
        InitializeConditionVariable(&lock->conditions[0]);
        InitializeConditionVariable(&lock->conditions[1]);
    }
    return lock;
}

// SRW locks and condition variables hold nothing to release, so freeing the memory is enough, and
// a null pointer does no harm.
void lock_close(Lock *lock)
{
    std::free(lock);
}

void lock_take(Lock &lock)
{
    AcquireSRWLockExclusive(&lock.mutex);
}

void lock_give(Lock &lock)
{
    ReleaseSRWLockExclusive(&lock.mutex);
}

// The lock must be held on entry; it is given up and the sleep begun in one step, so a signal sent
// under the lock in between cannot be lost.
void lock_wait(Lock &lock, int condition)
{
    (void)SleepConditionVariableSRW(&lock.conditions[condition], &lock.mutex, INFINITE, 0);
}

void lock_signal(Lock &lock, int condition)
{
    WakeConditionVariable(&lock.conditions[condition]);
}

void lock_broadcast(Lock &lock, int condition)
{
    WakeAllConditionVariable(&lock.conditions[condition]);
}

#else

unsigned processor_count()
{
#ifdef CPU_COUNT
    // The affinity mask comes first: a process confined to 2 of 8 processors gets 2. Where the
    // call fails, as when the system has more processors than the set can hold, the count of those
    // online serves instead.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
#endif
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1U;
}

namespace {

void *thread_main(void *thread)
{
    const Start &start = static_cast<Thread *>(thread)->start;
    start.run(start.argument);
    return nullptr;
}

} // namespace

Thread *thread_start(void (*run)(void *argument), void *argument)
{
    auto *thread = static_cast<Thread *>(std::malloc(sizeof(Thread)));
    if (thread == nullptr) {
        return nullptr;
    }
    thread->start = Start{run, argument};
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        std::free(thread);
        return nullptr;
    }
    (void)pthread_attr_setstacksize(&attributes, thread_stack);
    const int made = pthread_create(&thread->handle, &attributes, thread_main, thread);
    (void)pthread_attr_destroy(&attributes);
    if (made != 0) {
        std::free(thread);
        return nullptr;
    }
    return thread;
}

// Call it once for each thread started: it frees the Thread, so the pointer is dead afterwards.
void thread_join(Thread *thread)
{
    (void)pthread_join(thread->handle, nullptr);
    std::free(thread);
}

Lock *lock_open()
{
    auto *lock = static_cast<Lock *>(std::malloc(sizeof(Lock)));
    if (lock == nullptr) {
        return nullptr;
    }
    if (pthread_mutex_init(&lock->mutex, nullptr) != 0) {
        std::free(lock);
        return nullptr;
    }
    // Each failure from here undoes just what was set up before it, in reverse order, so the
    // caller gets a whole Lock or nothing.
    if (pthread_cond_init(&lock->conditions[0], nullptr) != 0) {
        (void)pthread_mutex_destroy(&lock->mutex);
        std::free(lock);
        return nullptr;
    }
    if (pthread_cond_init(&lock->conditions[1], nullptr) != 0) {
        (void)pthread_cond_destroy(&lock->conditions[0]);
        (void)pthread_mutex_destroy(&lock->mutex);
        std::free(lock);
        return nullptr;
    }
    return lock;
}

// No thread may still hold the lock or wait on it, as destroying a mutex or condition in use is
// undefined.
void lock_close(Lock *lock)
{
    if (lock != nullptr) {
        (void)pthread_cond_destroy(&lock->conditions[1]);
        (void)pthread_cond_destroy(&lock->conditions[0]);
        (void)pthread_mutex_destroy(&lock->mutex);
        std::free(lock);
    }
}

void lock_take(Lock &lock)
{
    (void)pthread_mutex_lock(&lock.mutex);
}

void lock_give(Lock &lock)
{
    (void)pthread_mutex_unlock(&lock.mutex);
}

void lock_wait(Lock &lock, int condition)
{
    (void)pthread_cond_wait(&lock.conditions[condition], &lock.mutex);
}

void lock_signal(Lock &lock, int condition)
{
    (void)pthread_cond_signal(&lock.conditions[condition]);
}

void lock_broadcast(Lock &lock, int condition)
{
    (void)pthread_cond_broadcast(&lock.conditions[condition]);
}

#endif
