// The stream programs' threads option, -T N or --threads=N, and how many
// threads a count given there means.
#ifndef PRIMEPAIRS_WORKERS_H
#define PRIMEPAIRS_WORKERS_H

#include <cstddef>
#include <cstdint>

// The most threads a program takes.
inline constexpr unsigned most_threads = 256;

// What the threads option asked for: a count, 0 meaning one a processor.
struct Threads {
    bool given = false;
    unsigned count = 0;
    std::size_t piece = 0; // the bytes of a job, for tests; 0: the program's own
};

// Reads -T's argument into threads: a usage error's status when it is not
// a number from 0 to most_threads, or -1.
int parse_threads(const char *text, Threads &threads);

// Reads the hidden ---piece-size's argument, for tests that cut input at
// every place: a usage error's status when it is not a number from 1 to
// 1 GiB, or -1.
int parse_piece_size(const char *text, Threads &threads);

// The threads to work with, 1 being the one thread's path, with no pool.
// Where -T was not given: one a processor, or one for every two where the
// output goes into a pipe, whose reader needs processors too; where it was,
// as many as asked, one a processor at most.
unsigned thread_count(const Threads &threads, bool into_pipe);

// The threads worth starting for the inputs named (standard input where
// there are none), as many as asked at most: no more than there are pieces
// of piece bytes where every input's size is known ahead, so that a small
// file costs no threads' start; as many as asked where any is a pipe or a
// terminal, whose bytes come as they come.
unsigned threads_for_inputs(unsigned threads, char *const names[], int count, std::size_t piece);

// The threads that memory allows, as many as asked at most: open(n) makes
// what n threads need and says whether it could, close() frees what it
// made; where there is not room for them all, half as many, and one, with
// nothing opened, the least.
template <typename Open, typename Close> void open_threads_that_fit(unsigned threads, Open open, Close close)
{
    for (; threads > 1; threads /= 2) {
        if (open(threads)) {
            return;
        }
        close();
    }
}

#endif
