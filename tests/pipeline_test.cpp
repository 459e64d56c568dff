// The pipeline the stream programs' threads work in: jobs come out in the
// order they went in, however the workers finish them; a stop stops it;
// and it says when it cannot be made.  And the processors it counts.
#include "pipeline.h"
#include "scratch.h"
#include "threads.h"
#include "workers.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Emitted {
    std::vector<std::string> outputs;
    std::size_t stop_after = SIZE_MAX; // the emit that says stop
};

// Upper-cases the job's bytes, slowly for some, so that later jobs are
// often done before earlier ones.
void shout(void * /*context*/, Job &job, char * /*scratch*/)
{
    if (job.input[job.start] == 's') {
        (void)::usleep(2000);
    }
    for (std::size_t i = 0; i < job.size; ++i) {
        const char c = job.input[job.start + i];
        job.output[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    job.output_size = job.size;
}

bool keep(void *context, Job &job)
{
    auto &emitted = *static_cast<Emitted *>(context);
    emitted.outputs.emplace_back(job.output, job.output_size);
    return emitted.outputs.size() < emitted.stop_after;
}

PipelineSetup setup_for(Emitted &emitted, unsigned threads)
{
    PipelineSetup setup;
    setup.threads = threads;
    setup.slots = 2 * std::size_t{threads} + 2;
    setup.input_capacity = 16;
    setup.output_capacity = 16;
    setup.work = shout;
    setup.emit = keep;
    setup.context = &emitted;
    return setup;
}

// Hands over each text as a job, from where it starts in the job's input.
bool hand_over(Pipeline &pipeline, const std::vector<std::string> &texts)
{
    Job *job = pipeline_filling(pipeline);
    for (const std::string &text : texts) {
        if (job == nullptr) {
            return false;
        }
        job->start = 1;
        job->size = text.size();
        std::memcpy(job->input + 1, text.data(), text.size());
        job = pipeline_submit(pipeline);
    }
    return job != nullptr;
}

TEST(Pipeline, JobsComeOutInTheOrderTheyWentIn)
{
    std::vector<std::string> texts;
    std::vector<std::string> shouted;
    for (int i = 0; i < 60; ++i) {
        texts.push_back((i % 3 == 0 ? "slow " : "fast ") + std::to_string(i));
        shouted.push_back((i % 3 == 0 ? "SLOW " : "FAST ") + std::to_string(i));
    }
    for (const unsigned threads : {1U, 2U, 3U, 8U}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        Emitted emitted;
        Pipeline *pipeline = pipeline_open(setup_for(emitted, threads));
        ASSERT_NE(pipeline, nullptr);
        EXPECT_TRUE(hand_over(*pipeline, texts));
        EXPECT_TRUE(pipeline_drain(*pipeline));
        pipeline_close(pipeline);
        EXPECT_EQ(emitted.outputs, shouted);
    }
}

// An emit that says stop is the last: nothing more is emitted or taken,
// and closing ends the workers, whatever they still hold.
TEST(Pipeline, AStopIsFinal)
{
    const std::vector<std::string> texts(40, "slow");
    for (const unsigned threads : {1U, 3U}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        Emitted emitted;
        emitted.stop_after = 2;
        Pipeline *pipeline = pipeline_open(setup_for(emitted, threads));
        ASSERT_NE(pipeline, nullptr);
        EXPECT_FALSE(hand_over(*pipeline, texts)) << "jobs were taken after a stop";
        EXPECT_EQ(pipeline_filling(*pipeline), nullptr);
        EXPECT_FALSE(pipeline_drain(*pipeline));
        pipeline_close(pipeline);
        EXPECT_EQ(emitted.outputs, (std::vector<std::string>{"SLOW", "SLOW"}));
    }
}

TEST(Pipeline, SaysWhenItCannotBeMade)
{
    if (under_sanitizer) {
        GTEST_SKIP() << "the sanitizer's allocator ends the process on an allocation it cannot make";
    }
    Emitted emitted;
    PipelineSetup too_many_slots = setup_for(emitted, 2);
    too_many_slots.slots = SIZE_MAX / 2;
    EXPECT_EQ(pipeline_open(too_many_slots), nullptr);
    PipelineSetup too_large_pieces = setup_for(emitted, 2);
    too_large_pieces.input_capacity = SIZE_MAX / 2;
    EXPECT_EQ(pipeline_open(too_large_pieces), nullptr);
    PipelineSetup too_large_outputs = setup_for(emitted, 2);
    too_large_outputs.output_capacity = SIZE_MAX / 2;
    EXPECT_EQ(pipeline_open(too_large_outputs), nullptr);
    pipeline_close(nullptr);
}

// As nproc counts them: the processors this thread may run on, not all
// the machine has.
TEST(Threads, CountsTheProcessorsThisThreadMayRunOn)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(processor_count(), static_cast<unsigned>(CPU_COUNT(&all)));
    std::size_t first = 0;
    while (!CPU_ISSET(first, &all)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(processor_count(), 1U);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

// -T N asks for N threads, 0 for one a processor; without it, one a
// processor up to the default's bound.
TEST(Threads, TheOptionsCountIsTheCountWorkedWith)
{
    const unsigned processors = processor_count();
    struct Case {
        const char *argument; // none: -T not given
        unsigned threads;
    };
    const Case cases[] = {
        {nullptr, std::min(processors, default_threads)}, {"1", 1}, {"3", 3}, {"0", processors}, {"256", 256},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument != nullptr ? c.argument : "not given");
        Threads threads;
        if (c.argument != nullptr) {
            ASSERT_EQ(parse_threads(c.argument, threads), -1);
        }
        EXPECT_EQ(thread_count(threads), c.threads);
        EXPECT_EQ(thread_count(threads, 1), c.argument != nullptr ? c.threads : 1U) << "the encoder's default";
    }
}

} // namespace
