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
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Emitted {
    std::vector<std::string> outputs;
    std::size_t stop_after = SIZE_MAX; // the emit that says stop
};

// Threads that meet in their work: each waits, for 10 s at most, until
// `threads` of them have come.
struct Meeting {
    std::mutex mutex;
    std::condition_variable all_came;
    unsigned threads = 0;
    unsigned came = 0;
};

// A thread's own, where its job says whom it meets.
struct Attendee {
    Meeting *meeting = nullptr;
    bool came = false;
};

void meet(Attendee &attendee)
{
    Meeting &m = *attendee.meeting;
    std::unique_lock<std::mutex> lock(m.mutex);
    attendee.came = true;
    ++m.came;
    m.all_came.notify_all();
    (void)m.all_came.wait_for(lock, std::chrono::seconds(10), [&m] { return m.came >= m.threads; });
}

// Upper-cases the job's bytes, slowly for some, so that later jobs are
// often done before earlier ones; a thread whose job names a meeting goes
// to it with its first job.
void shout(void * /*context*/, Job &job)
{
    if (auto *attendee = static_cast<Attendee *>(job.data); attendee != nullptr && !attendee->came) {
        meet(*attendee);
    }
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
    setup.input_capacity = 16;
    setup.output_capacity = 16;
    setup.work = shout;
    setup.emit = keep;
    setup.context = &emitted;
    return setup;
}

// Hands out each text as a job, from where it starts in the job's input.
// A text "drain" is no job: the reader waits for the jobs before it and
// writes it out itself, as a program does with input that comes slowly.
struct Texts {
    Pipeline *pipeline = nullptr;
    Emitted *emitted = nullptr;
    std::vector<std::string> texts;
    std::size_t next = 0;
    std::size_t fills = 0;
    bool slow = false;           // each fill takes a few milliseconds
    std::atomic<int> filling{0}; // fills under way
};

bool hand_out(void *reader, Job &job)
{
    auto &t = *static_cast<Texts *>(reader);
    ++t.fills;
    if (t.slow) {
        ++t.filling;
        (void)::usleep(3000);
        --t.filling;
    }
    while (t.next < t.texts.size() && t.texts[t.next] == "drain") {
        ++t.next;
        if (!pipeline_drain(*t.pipeline)) {
            return false;
        }
        t.emitted->outputs.emplace_back("drained");
    }
    if (t.next == t.texts.size()) {
        return false;
    }
    const std::string &text = t.texts[t.next++];
    job.start = 1;
    job.size = text.size();
    std::memcpy(job.input + 1, text.data(), text.size());
    return true;
}

// Each input read through the pipeline, one after another.
bool read_all(Pipeline &pipeline, Emitted &emitted, const std::vector<std::vector<std::string>> &inputs)
{
    for (const std::vector<std::string> &texts : inputs) {
        Texts reader{&pipeline, &emitted, texts};
        if (!pipeline_read(pipeline, hand_out, &reader)) {
            return false;
        }
    }
    return true;
}

// Jobs come out in order, across inputs, and what a reader writes itself
// comes after every job before it.
TEST(Pipeline, JobsComeOutInTheOrderTheyWentIn)
{
    std::vector<std::vector<std::string>> inputs(3);
    std::vector<std::string> expected;
    for (int i = 0; i < 90; ++i) {
        if (i % 17 == 5) {
            inputs[static_cast<std::size_t>(i / 30)].emplace_back("drain");
            expected.emplace_back("drained");
        }
        inputs[static_cast<std::size_t>(i / 30)].push_back((i % 3 == 0 ? "slow " : "fast ") + std::to_string(i));
        expected.push_back((i % 3 == 0 ? "SLOW " : "FAST ") + std::to_string(i));
    }
    inputs.emplace_back(); // an empty input
    for (const unsigned threads : {1U, 2U, 3U, 8U}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        Emitted emitted;
        Pipeline *pipeline = pipeline_open(setup_for(emitted, threads));
        ASSERT_NE(pipeline, nullptr);
        EXPECT_TRUE(read_all(*pipeline, emitted, inputs));
        pipeline_close(pipeline);
        EXPECT_EQ(emitted.outputs, expected);
    }
}

// Every thread takes part in each input's reading, the first input
// included: each thread's first job of an input waits until every thread
// has one, which they can only if each reads one while the others work.
TEST(Pipeline, EveryThreadTakesPart)
{
    for (const unsigned threads : {2U, 3U}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        Emitted emitted;
        Pipeline *pipeline = pipeline_open(setup_for(emitted, threads));
        ASSERT_NE(pipeline, nullptr);
        for (int input = 0; input < 2; ++input) {
            Meeting meeting;
            meeting.threads = threads;
            std::vector<Attendee> attendees(threads, Attendee{&meeting, false});
            for (unsigned i = 0; i < threads; ++i) {
                pipeline_job(*pipeline, i).data = &attendees[i];
            }
            EXPECT_TRUE(read_all(*pipeline, emitted, {std::vector<std::string>(2 * std::size_t{threads}, "fast")}));
            EXPECT_EQ(meeting.came, threads) << "input " << input;
        }
        pipeline_close(pipeline);
    }
}

// An emit that says stop is the last: nothing more is emitted, no thread
// fills a job after it has been seen, and a later input is not read.
TEST(Pipeline, AStopIsFinal)
{
    const std::vector<std::string> texts(40, "slow");
    for (const unsigned threads : {1U, 3U}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        Emitted emitted;
        emitted.stop_after = 2;
        Pipeline *pipeline = pipeline_open(setup_for(emitted, threads));
        ASSERT_NE(pipeline, nullptr);
        Texts reader{pipeline, &emitted, texts};
        EXPECT_FALSE(pipeline_read(*pipeline, hand_out, &reader));
        EXPECT_LE(reader.fills, 2 + threads) << "jobs were filled after a stop";
        Texts later{pipeline, &emitted, texts};
        EXPECT_FALSE(pipeline_read(*pipeline, hand_out, &later));
        EXPECT_EQ(later.fills, 0U);
        pipeline_close(pipeline);
        EXPECT_EQ(emitted.outputs, (std::vector<std::string>{"SLOW", "SLOW"}));
    }
}

// A stop comes while another thread may be filling a job: the reading
// ends only once that fill is over, as the reader is the caller's.
TEST(Pipeline, AStopWaitsForTheFillUnderWay)
{
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Emitted emitted;
        emitted.stop_after = 1;
        Pipeline *pipeline = pipeline_open(setup_for(emitted, 2));
        ASSERT_NE(pipeline, nullptr);
        Texts reader{pipeline, &emitted, std::vector<std::string>(10, "slow")};
        reader.slow = true;
        EXPECT_FALSE(pipeline_read(*pipeline, hand_out, &reader));
        EXPECT_EQ(reader.filling.load(), 0) << "the reading ended during a fill";
        pipeline_close(pipeline);
    }
}

TEST(Pipeline, SaysWhenItCannotBeMade)
{
    if (under_sanitizer) {
        GTEST_SKIP() << "the sanitizer's allocator ends the process on an allocation it cannot make";
    }
    Emitted emitted;
    PipelineSetup too_many_threads = setup_for(emitted, UINT_MAX);
    EXPECT_EQ(pipeline_open(too_many_threads), nullptr);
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

// The processors this thread may run on: the first count of those it has.
bool run_on(const cpu_set_t &all, int count)
{
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&some) < count; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &some);
        }
    }
    return CPU_COUNT(&some) == count && sched_setaffinity(0, sizeof some, &some) == 0;
}

// -T N asks for N threads, 0 for one a processor, wherever the output
// goes; without it, one a processor, or one for every two into a pipe
// (one at the least), up to the default's bound.
TEST(Threads, TheOptionsCountIsTheCountWorkedWith)
{
    struct Case {
        int processors;
        const char *argument; // none: -T not given
        unsigned threads;
        unsigned threads_into_pipe;
    };
    const Case cases[] = {
        {1, nullptr, 1, 1}, {2, nullptr, 2, 1}, {3, nullptr, 3, 1}, {5, nullptr, 4, 2}, {8, nullptr, 4, 4},
        {2, "1", 1, 1},     {2, "3", 3, 3},     {2, "0", 2, 2},     {3, "0", 3, 3},     {2, "256", 256, 256},
    };
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.processors) + " processors, -T " +
                     (c.argument != nullptr ? c.argument : "not given"));
        if (!run_on(all, c.processors)) {
            continue; // this machine has fewer
        }
        Threads threads;
        if (c.argument != nullptr) {
            ASSERT_EQ(parse_threads(c.argument, threads), -1);
        }
        EXPECT_EQ(thread_count(threads, false), c.threads);
        EXPECT_EQ(thread_count(threads, true), c.threads_into_pipe);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

} // namespace
