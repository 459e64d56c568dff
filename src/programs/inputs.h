// The stream programs' main loop: their inputs read as the bytes arrive,
// output flushed whenever an input would make the program wait, so that a
// line is answered as soon as it is in, and the run's end.
#ifndef PRIMEPAIRS_INPUTS_H
#define PRIMEPAIRS_INPUTS_H

#include "output.h"
#include "pool.h"

#include <cstddef>
#include <cstdint>

// What a program does with its inputs' bytes.  start names each input as
// messages show it, before its bytes.  feed and finish (at an input's end)
// return false when the program must stop reading altogether, having said
// why unless output failed; abandon drops what is left of an input that
// could not be read to its end; end, if given, follows the last input.
// failed is the program's own flag: a fault it said, which fails the run.
struct InputSink {
    void (*start)(void *context, const char *shown);
    bool (*feed)(void *context, const char *bytes, std::size_t size);
    bool (*finish)(void *context);
    void (*abandon)(void *context);
    bool (*end)(void *context);
    void *context;
    const bool *failed;

    // With threads, the pool's jobs: pieces of piece bytes, whole lines
    // where whole_lines, read into each slot's buffer (piece bytes, or
    // 2 * piece + 1 for whole lines).  A file is read at offsets by every
    // thread at once: a job owns the lines that start in its piece and reads
    // on past its end to finish the last, and a line longer than a piece
    // more goes through feed, in order.  Other input is read in turn; of a
    // full piece, split gives the bytes that go through feed first (the end
    // of a line feed began; returned) and how many after them the job takes
    // (*job_size), and the rest starts the next piece.  Input that would
    // make the program wait, and each input's end, go through feed once
    // every job before them is out, so that a slow stream is answered line
    // by line.  job says which bytes of the slot's buffer are its job's;
    // work works them, with step as its step in order if given; finish
    // writes the job out, in order: false to stop.
    // feed, split and finish are called by one thread at a time, not always
    // the same one.
    Pool *pool = nullptr; // none: every byte through feed
    std::size_t piece = 0;
    bool whole_lines = false;
    char *(*buffer)(void *context, unsigned slot) = nullptr;
    std::size_t (*split)(void *context, const char *bytes, std::size_t size, std::size_t *job_size) = nullptr;
    void (*job)(void *context, unsigned slot, std::uint64_t number, std::size_t start, std::size_t size) = nullptr;
    void (*work)(void *context, unsigned slot) = nullptr;
    bool (*finish_job)(void *context, unsigned slot) = nullptr;
    void (*step)(void *context, unsigned slot) = nullptr; // for work: see pool_step

    // Without a pool, if given: the input read as it comes would make the
    // program wait (a pipe, a FIFO or a terminal with nothing in it), so
    // what the sink holds is to be answered now: false to stop.
    bool (*idle)(void *context) = nullptr;
};

// Reads the named inputs in order ("-" is standard input, as is having no
// names at all) through sink, read_size bytes at a time at most, and writes
// what is left of out.  An input that cannot be opened, read or closed is
// named with the reason and the next one read.  Returns the exit status:
// EXIT_SUCCESS, or EXIT_FAILURE after such an input, a write error (said
// here), no memory for the reads, a stop or a fault the sink flagged.  out
// stays open, and standard output as it is.
int read_inputs_through(char *const names[], int count, std::size_t read_size, Output &out, const InputSink &sink);

// Ends a run whose status read_inputs_through gave: closes out, and closes
// standard output unless a write error was said already, so that a fault
// in what stdio holds is said and fails the run.  Returns the status.
int end_run(int status, Output *out);

// read_inputs_through, then end_run.
int run_inputs(char *const names[], int count, std::size_t read_size, Output *out, const InputSink &sink);

#endif
