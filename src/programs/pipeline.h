// Pieces of an input worked on by threads and given back in order.  Each
// thread in turn reads a piece into a job of its own, works it and, when
// every piece read before it is out, emits it: so a thread works the bytes
// it has just read, which are in its own core's cache, and no thread is
// the others' bottleneck.  Each thread holds one job, so memory stays what
// the setup asked for, whatever the input.
#ifndef PRIMEPAIRS_PIPELINE_H
#define PRIMEPAIRS_PIPELINE_H

#include <cstddef>

struct Job {
    char *input = nullptr; // input_capacity bytes, filled by the reader
    std::size_t start = 0; // the job's bytes: input[start, start + size)
    std::size_t size = 0;
    char *output = nullptr; // output_capacity bytes for the result
    std::size_t output_size = 0;
    void *data = nullptr; // the program's own, one for each thread
};

struct PipelineSetup {
    // Threads that work jobs: the main thread, and workers started at the
    // first job read.
    unsigned threads = 1;
    std::size_t input_capacity = 0;
    std::size_t output_capacity = 0;
    void (*work)(void *context, Job &job) = nullptr; // input to output
    bool (*emit)(void *context, Job &job) = nullptr; // in order: false to stop
    void *context = nullptr;
};

struct Pipeline;

// A pipeline with its buffers; a null pointer when there is no memory.
Pipeline *pipeline_open(const PipelineSetup &setup);
// Stops the workers and frees it all.  A null pointer is taken and ignored.
void pipeline_close(Pipeline *pipeline);

unsigned pipeline_threads(const Pipeline &pipeline);
// Thread index's job, for its data.
Job &pipeline_job(Pipeline &pipeline, unsigned index);

// Reads an input through the threads: each in turn calls fill(reader, job)
// alone, which fills the job (from job.input[0]) and returns true to have
// it worked and emitted, or false when the input is at its end or the
// program must stop, whereupon no thread calls fill again.  Returns once
// every job filled is emitted: false once an emit said stop.
bool pipeline_read(Pipeline &pipeline, bool (*fill)(void *reader, Job &job), void *reader);

// For fill: waits until every job filled before is emitted, so that fill
// may write output itself; false once an emit said stop.
bool pipeline_drain(Pipeline &pipeline);

#endif
