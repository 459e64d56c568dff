// Pieces of an input worked on by threads and given back in order, as pigz
// and zstd -T do: the main thread reads each piece into a job, hands it
// over, and writes the jobs' results in the order they were read, while
// workers work them, and it too when it would wait for them.  At most
// `slots` jobs are under way, so memory stays what the setup asked for,
// whatever the input.
#ifndef PRIMEPAIRS_PIPELINE_H
#define PRIMEPAIRS_PIPELINE_H

#include <cstddef>

struct Job {
    char *input = nullptr; // input_capacity bytes, filled by the main thread
    std::size_t start = 0; // the job's bytes: input[start, start + size)
    std::size_t size = 0;
    char *output = nullptr; // output_capacity bytes for the worker's result
    std::size_t output_size = 0;
    void *data = nullptr; // the program's own, one for each slot
};

struct PipelineSetup {
    // Threads that work jobs: the main thread, which works one where it
    // would wait, and workers, started at the first job handed over.
    unsigned threads = 1;
    std::size_t slots = 2; // jobs under way at most, 2 at the least
    std::size_t input_capacity = 0;
    std::size_t output_capacity = 0;
    // Bytes of each thread's own, for work: what a thread has just written
    // it reads fast, where the bytes another wrote it may read slowly.
    std::size_t scratch_capacity = 0;
    // On a worker, or the main thread: input to output.
    void (*work)(void *context, Job &job, char *scratch) = nullptr;
    bool (*emit)(void *context, Job &job) = nullptr; // on the main thread, in order: false to stop
    void *context = nullptr;
};

struct Pipeline;

// A pipeline with its buffers; a null pointer when there is no memory.
Pipeline *pipeline_open(const PipelineSetup &setup);
// Stops the workers, once each has ended the job it works on, and frees it
// all; jobs handed over and not emitted are dropped.  A null pointer is
// taken and ignored.
void pipeline_close(Pipeline *pipeline);

std::size_t pipeline_slots(const Pipeline &pipeline);
// Slot index's job, for its data.
Job &pipeline_slot(Pipeline &pipeline, std::size_t index);

// The job the main thread fills next, its input free: taken when there is
// none, which may wait for the oldest job and emit it.  A null pointer once
// an emit said stop.
Job *pipeline_filling(Pipeline &pipeline);

// Hands the job being filled to the workers (or works it here, where no
// thread could be started), emits those before it that are done, and
// returns the next job to fill, as pipeline_filling does.
Job *pipeline_submit(Pipeline &pipeline);

// Emits every job handed over, waiting for each: false once an emit said
// stop.  The workers then have nothing to do.
bool pipeline_drain(Pipeline &pipeline);

#endif
