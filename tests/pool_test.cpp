// The pool the stream programs' threads work in: jobs come out in the
// order of their numbers, however the threads work them; a take that says
// there are no more, or a finish that says stop, ends the jobs there; and
// it says when it cannot be made.  And the processors it counts.
#include "pool.h"
#include "scratch.h"
#include "threads.h"
#include "workers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Waits until done says so, for 10 s at most, so that a pool that never
// gets there fails the test instead of hanging it; whether it got there.
bool wait_until(const std::function<bool()> &done)
{
    const auto give_up = std::chrono::steady_clock::now() + seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

// A job in its slot, handed from its take to its work, its step and its
// finish by the pool, which orders them.
struct SlotJob {
    std::uint64_t number = 0;
    std::string text;
    std::string output;
    bool ready_to_step = false; // its work called pool_step
    bool stepped = false;       // its step ran
    bool step_went_on = false;  // pool_step said true
    bool worked = false;        // its work is over
};

std::string upper(std::string text)
{
    for (char &c : text) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return text;
}

// How long job number stays in its step: for some, a while.
void pause_for(std::uint64_t number)
{
    if (((number * 2654435761U) >> 7U) % 5 == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// One run's jobs, and what the pool did with them.  Job n is texts[n],
// upper-cased by its work, slowly where it starts with 's'; the jobs end
// after the texts, or at end_at.  What goes out is kept in outputs: each
// job's text, and before a job in drains, "drained n", written by its take
// once every job before it is out.  With steps, each work ends with
// pool_step, and the steps keep the numbers in the order they ran.
struct Script {
    // In an order that wastes no room.
    Pool *pool = nullptr;
    std::uint64_t end_at = UINT64_MAX;  // the take that says there are no more
    std::uint64_t stop_at = UINT64_MAX; // the finish that says stop
    std::unique_ptr<std::atomic<bool>[]> slot_held;
    std::atomic<std::uint64_t> finishes{0};
    std::vector<std::string> texts;
    std::vector<SlotJob> slots;
    std::vector<std::string> outputs;
    std::vector<std::uint64_t> stepped;            // the numbers, as their steps ran
    std::vector<std::uint64_t> taken;              // the numbers, as their takes began; under mutex
    std::function<void(std::uint64_t)> in_take;    // in each take, before its job is filled
    std::function<void(std::uint64_t)> in_work;    // in each work, before the job is worked
    std::function<void(std::uint64_t)> after_work; // in each work, once the job is worked
    std::mutex mutex;
    std::set<std::uint64_t> drains;
    std::atomic<unsigned> taking{0}; // takes under way
    std::atomic<unsigned> most_taking{0};
    std::atomic<unsigned> held{0}; // jobs taken and not finished
    std::atomic<unsigned> most_held{0};
    std::atomic<unsigned> in_step{0};
    bool in_turn = false;
    bool steps = false;
    std::atomic<bool> drain_refused{false}; // a drain said the run had stopped
    std::atomic<bool> stopped{false};
    // Checked as the jobs go.
    std::atomic<bool> misplaced{false};         // a job in a slot not its own, or in one still held
    std::atomic<bool> drained_early{false};     // a drain said true with jobs before still out
    std::atomic<bool> steps_overlapped{false};  // two steps at once
    std::atomic<bool> stepped_early{false};     // a step ran before its work was ready for it
    std::atomic<bool> step_unrun{false};        // pool_step said true before the job's own step ran
    std::atomic<bool> finished_wrongly{false};  // after the stop, or a job whose pool_step said stop
    std::atomic<bool> finished_unworked{false}; // a job whose work was not over, or that was never taken

    Script(Pool &p, bool turn, std::vector<std::string> job_texts)
        : pool(&p), slot_held(std::make_unique<std::atomic<bool>[]>(pool_slots(p))), texts(std::move(job_texts)),
          slots(pool_slots(p)), in_turn(turn)
    {
    }

    bool run()
    {
        PoolJobs jobs;
        jobs.take = take;
        jobs.work = work;
        jobs.finish = finish;
        jobs.step = steps ? step : nullptr;
        jobs.context = this;
        jobs.in_turn = in_turn;
        return pool_run(*pool, jobs);
    }

    std::vector<std::uint64_t> taken_numbers()
    {
        const std::lock_guard<std::mutex> guard(mutex);
        return taken;
    }

    // The texts of jobs from to end as they go out, with their drains.
    std::vector<std::string> expected(std::uint64_t from, std::uint64_t end) const
    {
        std::vector<std::string> out;
        for (std::uint64_t n = from; n < end; ++n) {
            if (drains.contains(n)) {
                out.push_back("drained " + std::to_string(n));
            }
            out.push_back(upper(texts[static_cast<std::size_t>(n)]));
        }
        return out;
    }

  private:
    static void raise_to(std::atomic<unsigned> &most, unsigned value)
    {
        unsigned seen = most.load();
        while (seen < value && !most.compare_exchange_weak(seen, value)) {
        }
    }

    void release(unsigned slot)
    {
        slot_held[slot] = false;
        --held;
    }

    static bool take(void *context, unsigned slot, std::uint64_t number)
    {
        auto &s = *static_cast<Script *>(context);
        {
            const std::lock_guard<std::mutex> guard(s.mutex);
            s.taken.push_back(number);
        }
        raise_to(s.most_taking, ++s.taking);
        raise_to(s.most_held, ++s.held);
        if (slot != number % s.slots.size() || s.slot_held[slot].exchange(true)) {
            s.misplaced = true;
        }
        if (s.in_take) {
            s.in_take(number);
        }
        bool more = number < s.texts.size() && number != s.end_at;
        if (more && s.drains.contains(number)) {
            if (pool_drain(*s.pool, number)) {
                if (s.finishes != number) {
                    s.drained_early = true;
                }
                s.outputs.push_back("drained " + std::to_string(number));
            } else {
                s.drain_refused = true;
                more = false;
            }
        }
        if (more) {
            s.slots[slot] = SlotJob{number, s.texts[static_cast<std::size_t>(number)], {}};
        } else {
            s.release(slot);
        }
        --s.taking;
        return more;
    }

    static void work(void *context, unsigned slot)
    {
        auto &s = *static_cast<Script *>(context);
        SlotJob &job = s.slots[slot];
        if (s.in_work) {
            s.in_work(job.number);
        }
        if (!job.text.empty() && job.text[0] == 's') {
            std::this_thread::sleep_for(milliseconds(2));
        }
        job.output = upper(job.text);
        if (s.steps) {
            job.ready_to_step = true;
            job.step_went_on = pool_step(*s.pool, job.number);
            if (job.step_went_on && !job.stepped) {
                s.step_unrun = true;
            }
        }
        job.worked = true;
        if (s.after_work) {
            s.after_work(job.number);
        }
    }

    static void step(void *context, unsigned slot)
    {
        auto &s = *static_cast<Script *>(context);
        SlotJob &job = s.slots[slot];
        if (++s.in_step != 1) {
            s.steps_overlapped = true;
        }
        if (!job.ready_to_step) {
            s.stepped_early = true;
        }
        s.stepped.push_back(job.number);
        pause_for(job.number);
        job.stepped = true;
        --s.in_step;
    }

    static bool finish(void *context, unsigned slot)
    {
        auto &s = *static_cast<Script *>(context);
        const SlotJob &job = s.slots[slot];
        if (s.stopped || (s.steps && !job.step_went_on)) {
            s.finished_wrongly = true;
        }
        if (!job.worked) {
            s.finished_unworked = true;
        }
        s.outputs.push_back(job.output);
        ++s.finishes;
        s.release(slot);
        if (job.number == s.stop_at) {
            s.stopped = true;
            return false;
        }
        return true;
    }
};

// What holds of every run: each job in its own slot, free when it is
// taken; no more jobs held than there are slots; no number taken twice,
// every one finished taken, and in turn, one take at a time, in the order
// of the numbers with none skipped.  (Taking at once, a thread may take a
// later number than one another thread claimed before it, and that one go
// untaken when the jobs end meanwhile.)  A drain that says go on has every
// job before it out.  The steps run one at a time, in order, each once its
// work is ready for it, and before pool_step says go on; none is
// finished whose pool_step said stop, nor after a stop.
void expect_orderly(Script &s)
{
    EXPECT_FALSE(s.misplaced) << "a job was taken into a slot not its own, or one still held";
    EXPECT_LE(s.most_held, pool_slots(*s.pool)) << "more jobs held than slots";
    EXPECT_FALSE(s.drained_early) << "a drain went on before every job before it was out";
    EXPECT_FALSE(s.steps_overlapped) << "two steps ran at once";
    EXPECT_FALSE(s.stepped_early) << "a step ran before its job's work called pool_step";
    EXPECT_FALSE(s.step_unrun) << "pool_step went on before its job's step ran";
    EXPECT_FALSE(s.finished_wrongly) << "a job was finished after a stop, or after its pool_step said stop";
    EXPECT_FALSE(s.finished_unworked) << "a job was finished before it was worked";
    for (std::size_t i = 0; i < s.stepped.size(); ++i) {
        if (s.stepped[i] != i) {
            ADD_FAILURE() << "step " << i << " was job " << s.stepped[i] << "'s";
            break;
        }
    }
    std::vector<std::uint64_t> numbers = s.taken_numbers();
    if (s.in_turn) {
        EXPECT_EQ(s.most_taking, 1U) << "takes in turn overlapped";
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            if (numbers[i] != i) {
                ADD_FAILURE() << "take " << i << " was of job " << numbers[i];
                break;
            }
        }
        return;
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_TRUE(std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end()) << "a job was taken twice";
    const auto finished = std::min<std::uint64_t>({s.texts.size(), s.end_at, s.stop_at + 1});
    for (std::uint64_t n = 0; n < finished; ++n) {
        if (!std::binary_search(numbers.begin(), numbers.end(), n)) {
            ADD_FAILURE() << "job " << n << " was never taken";
            break;
        }
    }
}

struct Shape {
    unsigned threads;
    unsigned slots;
    bool in_turn;
};

// 1, 2, 3 and 8 threads, with as many slots and with twice as many, taking
// in turn and not.
std::vector<Shape> shapes(const std::vector<unsigned> &thread_counts = {1, 2, 3, 8})
{
    std::vector<Shape> all;
    for (const unsigned threads : thread_counts) {
        for (const unsigned slots : {threads, 2 * threads}) {
            for (const bool in_turn : {true, false}) {
                all.push_back({threads, slots, in_turn});
            }
        }
    }
    return all;
}

std::string named(const Shape &shape)
{
    return std::to_string(shape.threads) + " threads, " + std::to_string(shape.slots) + " slots, " +
           (shape.in_turn ? "in turn" : "taken at once");
}

// Texts "slow n" and "fast n", slow at random.
std::vector<std::string> texts_of_random_speed(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) {
        texts.push_back((random() % 3 == 0 ? "slow " : "fast ") + std::to_string(i));
    }
    return texts;
}

// Jobs come out in order in each of several runs of one pool, an empty one
// among them, however slow some are, and what a take writes after its
// drain comes after every job before it: the first of a run's too.
TEST(Pool, JobsComeOutInTheOrderOfTheirNumbers)
{
    struct Input {
        std::vector<std::string> texts;
        std::set<std::uint64_t> drains;
    };
    std::vector<Input> inputs(3);
    for (std::size_t i = 0; i < 90; ++i) {
        Input &input = inputs[i / 30];
        if (i % 17 == 5) {
            input.drains.insert(input.texts.size());
        }
        input.texts.push_back((i % 3 == 0 ? "slow " : "fast ") + std::to_string(i));
    }
    inputs[1].drains.insert(0);
    inputs.emplace_back(); // no jobs at all
    for (const Shape &shape : shapes()) {
        SCOPED_TRACE(named(shape));
        Pool *pool = pool_open(shape.threads, shape.slots);
        ASSERT_NE(pool, nullptr);
        ASSERT_EQ(pool_slots(*pool), shape.slots);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            SCOPED_TRACE("run " + std::to_string(i));
            Script script(*pool, shape.in_turn, inputs[i].texts);
            script.drains = inputs[i].drains;
            EXPECT_TRUE(script.run());
            EXPECT_EQ(script.outputs, script.expected(0, script.texts.size()));
            expect_orderly(script);
        }
        pool_close(pool);
    }
}

// A job held up keeps the slots of those after it: however fast they are,
// no more jobs are taken and not finished than there are slots.
TEST(Pool, HoldsNoMoreJobsThanItHasSlots)
{
    for (const Shape &shape : shapes({2, 3, 8})) {
        SCOPED_TRACE(named(shape));
        Pool *pool = pool_open(shape.threads, shape.slots);
        ASSERT_NE(pool, nullptr);
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < 200; ++i) {
            texts.push_back((i % 25 == 0 ? "slow " : "fast ") + std::to_string(i));
        }
        Script script(*pool, shape.in_turn, texts);
        // The slow ones slower yet, so that the others pile up behind them.
        script.in_work = [&script](std::uint64_t number) {
            if (script.texts[static_cast<std::size_t>(number)][0] == 's') {
                std::this_thread::sleep_for(milliseconds(3));
            }
        };
        EXPECT_TRUE(script.run());
        EXPECT_EQ(script.outputs, script.expected(0, texts.size()));
        expect_orderly(script);
        pool_close(pool);
    }
}

// Threads that meet, each with its first job: each waits, for 5 s at
// most, until `threads` of them have come.
struct Meeting {
    std::mutex mutex;
    std::condition_variable all_came;
    std::set<std::thread::id> came;
    unsigned threads = 0;

    void meet()
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!came.insert(std::this_thread::get_id()).second) {
            return;
        }
        all_came.notify_all();
        (void)all_came.wait_for(lock, seconds(5), [this] { return came.size() >= threads; });
    }

    std::size_t count()
    {
        const std::lock_guard<std::mutex> guard(mutex);
        return came.size();
    }
};

// Every thread takes part in each run, the first included: each thread's
// first job waits until every thread has one, which they can only if each
// takes one while the others wait.  Taken in turn, they meet in the work;
// taken at once, in the take, which the others must be making at the same
// time.  (Job 0's take does not wait: the other threads start once it is
// over.)
TEST(Pool, EveryThreadTakesPart)
{
    for (const unsigned threads : {2U, 3U, 8U}) {
        for (const bool in_turn : {true, false}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + (in_turn ? "in turn" : "taken at once"));
            Pool *pool = pool_open(threads, threads);
            ASSERT_NE(pool, nullptr);
            for (int run = 0; run < 2; ++run) {
                SCOPED_TRACE("run " + std::to_string(run));
                Meeting meeting;
                meeting.threads = threads;
                Script script(*pool, in_turn, std::vector<std::string>(2 * std::size_t{threads}, "fast"));
                const auto meet = [&meeting](std::uint64_t /*number*/) { meeting.meet(); };
                if (in_turn) {
                    script.in_work = meet;
                } else {
                    script.in_take = [&meeting](std::uint64_t number) {
                        if (number != 0) {
                            meeting.meet();
                        }
                    };
                }
                EXPECT_TRUE(script.run());
                EXPECT_EQ(meeting.count(), threads);
                EXPECT_EQ(script.outputs, script.expected(0, script.texts.size()));
            }
            pool_close(pool);
        }
    }
}

// The steps run in the order of the numbers, one at a time, whatever the
// work's speed: a job that comes to its step before the one ahead of it
// has its step run after that one's, by whichever thread; and every job's
// pool_step returns once its own has run.  In each run, from job 0 again.
TEST(Pool, StepsRunInTheOrderOfTheNumbers)
{
    for (const Shape &shape : shapes()) {
        SCOPED_TRACE(named(shape));
        Pool *pool = pool_open(shape.threads, shape.slots);
        ASSERT_NE(pool, nullptr);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            Script script(*pool, shape.in_turn, texts_of_random_speed(60, static_cast<unsigned>(run)));
            script.steps = true;
            // Some come late to their step.
            script.in_work = [](std::uint64_t number) { pause_for(number + 1); };
            EXPECT_TRUE(script.run());
            EXPECT_EQ(script.stepped.size(), script.texts.size());
            EXPECT_EQ(script.outputs, script.expected(0, script.texts.size()));
            expect_orderly(script);
        }
        pool_close(pool);
    }
}

// A finish that says stop is the last: nothing is finished after it, not
// even the later jobs worked meanwhile; no job is taken but those its
// slots had room for before it; a drain under way, or begun after it,
// says stop; a job waiting for its step is let go; and the run says so.
// The pool's next run starts again from job 0, with nothing of this one
// left in its slots.
TEST(Pool, AStopIsFinal)
{
    constexpr std::uint64_t stop_at = 2;
    // With threads, how far the next job goes while the stopping one is
    // worked.
    enum class Next { worked, at_its_step, draining, draining_after_the_stop };
    struct Meanwhile {
        const char *name;
        Next next;
    };
    const Meanwhile cases[] = {
        {"the next job worked", Next::worked},
        {"the next job worked as far as its step", Next::at_its_step},
        {"the next job drains", Next::draining},
        {"the next job drains once the stop is made", Next::draining_after_the_stop},
    };
    for (const Meanwhile &meanwhile : cases) {
        for (const Shape &shape : shapes()) {
            SCOPED_TRACE(std::string(meanwhile.name) + ", " + named(shape));
            Pool *pool = pool_open(shape.threads, shape.slots);
            ASSERT_NE(pool, nullptr);
            {
                Script script(*pool, shape.in_turn, std::vector<std::string>(40, "slow"));
                script.stop_at = stop_at;
                script.steps = meanwhile.next == Next::at_its_step || meanwhile.next == Next::draining;
                const bool drains = meanwhile.next == Next::draining || meanwhile.next == Next::draining_after_the_stop;
                if (drains) {
                    script.drains = {stop_at + 1};
                }
                // The stopping job's work waits until the next job is
                // under way, and a little more.
                std::atomic<bool> next_under_way{false};
                bool waited = true;
                const auto next_is_under_way = [&](std::uint64_t number) {
                    if (number != stop_at + 1) {
                        return;
                    }
                    next_under_way = true;
                    if (meanwhile.next == Next::draining_after_the_stop) {
                        waited = wait_until([&script] { return script.stopped.load(); });
                        std::this_thread::sleep_for(milliseconds(5));
                    }
                };
                if (shape.threads > 1) {
                    if (drains) {
                        script.in_take = next_is_under_way;
                    } else if (script.steps) {
                        script.in_work = next_is_under_way;
                    } else {
                        script.after_work = next_is_under_way;
                    }
                    const auto in_work = script.in_work;
                    script.in_work = [&next_under_way, &waited, in_work](std::uint64_t number) {
                        if (in_work) {
                            in_work(number);
                        }
                        if (number == stop_at) {
                            waited = wait_until([&next_under_way] { return next_under_way.load(); }) && waited;
                            std::this_thread::sleep_for(milliseconds(5));
                        }
                    };
                }
                EXPECT_FALSE(script.run());
                EXPECT_EQ(script.outputs, script.expected(0, stop_at + 1));
                const std::vector<std::uint64_t> taken = script.taken_numbers();
                // Before the stop, every job taken had a slot, the stopping
                // one's first among them.
                EXPECT_LT(*std::max_element(taken.begin(), taken.end()), stop_at + shape.slots)
                    << "a job was taken after the stop";
                EXPECT_TRUE(waited) << "the next job was not under way while the stopping one was worked";
                if (drains && shape.threads > 1) {
                    EXPECT_TRUE(script.drain_refused) << "a drain said go on after the run stopped";
                }
                expect_orderly(script);
            }
            Script later(*pool, shape.in_turn, texts_of_random_speed(20, 1));
            later.steps = true;
            EXPECT_TRUE(later.run()) << "a run after a stop stopped";
            EXPECT_EQ(later.outputs, later.expected(0, later.texts.size()));
            EXPECT_EQ(later.stepped.size(), later.texts.size());
            expect_orderly(later);
            pool_close(pool);
        }
    }
}

// A stop comes while other threads are in a take or a work: the run ends
// only once those are over, as what they use is the caller's.
TEST(Pool, AStopWaitsForTheTakesAndWorkUnderWay)
{
    for (const unsigned threads : {2U, 3U}) {
        for (const bool in_turn : {true, false}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + (in_turn ? "in turn" : "taken at once"));
            Pool *pool = pool_open(threads, 2 * threads);
            ASSERT_NE(pool, nullptr);
            for (int trial = 0; trial < 20; ++trial) {
                SCOPED_TRACE("trial " + std::to_string(trial));
                std::atomic<int> busy{0};
                Script script(*pool, in_turn, std::vector<std::string>(10, "slow"));
                script.stop_at = 0;
                const auto slowly = [&busy](std::uint64_t /*number*/) {
                    ++busy;
                    std::this_thread::sleep_for(milliseconds(3));
                    --busy;
                };
                script.in_take = slowly;
                script.in_work = slowly;
                EXPECT_FALSE(script.run());
                EXPECT_EQ(busy.load(), 0) << "the run ended during a take or a work";
                EXPECT_EQ(script.outputs, script.expected(0, 1));
            }
            pool_close(pool);
        }
    }
}

// A take that says there are no more ends the jobs at its number: the
// jobs before are finished, none from it on, not even a later one that
// threads taking at once took meanwhile, whose step is never run, nor
// does the drain of one say go on; in turn, none is taken after it.  The
// run is no stop, and the next starts again from job 0.
TEST(Pool, ATakeThatSaysNoMoreEndsTheJobsAtItsNumber)
{
    constexpr std::uint64_t end_at = 5;
    struct Meanwhile {
        const char *name;
        bool drains; // the next job's take drains, or the job is worked
        bool steps;  // with steps, whose pool_step the next job waits in
    };
    const Meanwhile cases[] = {
        {"the next job worked", false, false},
        {"the next job worked as far as its step", false, true},
        {"the next job drains", true, true},
    };
    for (const Meanwhile &meanwhile : cases) {
        for (const Shape &shape : shapes()) {
            SCOPED_TRACE(std::string(meanwhile.name) + ", " + named(shape));
            Pool *pool = pool_open(shape.threads, shape.slots);
            ASSERT_NE(pool, nullptr);
            {
                Script script(*pool, shape.in_turn, texts_of_random_speed(30, 2));
                script.end_at = end_at;
                script.steps = meanwhile.steps;
                if (meanwhile.drains) {
                    script.drains = {end_at + 1};
                }
                // Taking at once, the last take waits until the next job is
                // as far as the pool lets it go, and a little more.
                std::atomic<bool> next_under_way{false};
                bool waited = true;
                if (!shape.in_turn && shape.threads > 1) {
                    script.in_take = [&](std::uint64_t number) {
                        if (number == end_at) {
                            waited = wait_until([&next_under_way] { return next_under_way.load(); });
                            std::this_thread::sleep_for(milliseconds(5));
                        } else if (number == end_at + 1 && meanwhile.drains) {
                            next_under_way = true;
                        }
                    };
                    script.in_work = [&](std::uint64_t number) {
                        if (number == end_at + 1) {
                            next_under_way = true;
                        }
                    };
                }
                EXPECT_TRUE(script.run());
                EXPECT_EQ(script.outputs, script.expected(0, end_at));
                EXPECT_EQ(script.stepped.size(), meanwhile.steps ? end_at : 0);
                EXPECT_TRUE(waited) << "no later job was taken during the last take";
                const std::vector<std::uint64_t> taken = script.taken_numbers();
                if (shape.in_turn) {
                    EXPECT_EQ(*std::max_element(taken.begin(), taken.end()), end_at)
                        << "a job was taken after the last";
                }
                expect_orderly(script);
            }
            Script later(*pool, shape.in_turn, texts_of_random_speed(20, 3));
            later.steps = true;
            EXPECT_TRUE(later.run());
            EXPECT_EQ(later.outputs, later.expected(0, later.texts.size()));
            expect_orderly(later);
            pool_close(pool);
        }
    }
}

// Taken in turn, the take after one that says there are no more never
// comes, however soon the threads waiting for their turn wake: tried over
// and over on one pool, as the moment it could come in is short.
TEST(Pool, NoTakeInTurnComesAfterTheLast)
{
    for (const unsigned threads : {2U, 3U, 8U}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        Pool *pool = pool_open(threads, 2 * threads);
        ASSERT_NE(pool, nullptr);
        for (std::size_t run = 0; run < 300; ++run) {
            const std::size_t jobs = 1 + run % 4;
            Script script(*pool, true, std::vector<std::string>(jobs, "fast"));
            EXPECT_TRUE(script.run());
            const std::vector<std::uint64_t> taken = script.taken_numbers();
            if (taken.size() != jobs + 1) {
                ADD_FAILURE() << "run " << run << ": " << taken.size() << " takes of " << jobs << " jobs and the end";
                break;
            }
            expect_orderly(script);
        }
        pool_close(pool);
    }
}

// Bounds this process's address space to what it has and 256 MiB more
// while it lives, so that gigabytes cannot be had on any machine, however
// much memory it has.
class AddressSpaceBound {
  public:
    AddressSpaceBound()
    {
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        statm >> pages;
        if (pages == 0 || ::getrlimit(RLIMIT_AS, &before_) != 0) {
            return;
        }
        rlimit bound = before_;
        const rlim_t wanted = rlim_t{pages} * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{256} << 20U);
        bound.rlim_cur = std::min(before_.rlim_cur, wanted);
        bounded_ = ::setrlimit(RLIMIT_AS, &bound) == 0;
    }
    AddressSpaceBound(const AddressSpaceBound &) = delete;
    AddressSpaceBound &operator=(const AddressSpaceBound &) = delete;
    ~AddressSpaceBound()
    {
        if (bounded_) {
            (void)::setrlimit(RLIMIT_AS, &before_);
        }
    }

  private:
    rlimit before_{};
    bool bounded_ = false;
};

TEST(Pool, SaysWhenItCannotBeMade)
{
    if (under_sanitizer) {
        GTEST_SKIP() << "the sanitizer's allocator ends the process on an allocation it cannot make";
    }
    {
        const AddressSpaceBound bound;
        EXPECT_EQ(pool_open(UINT_MAX, 2), nullptr) << "threads without end";
        EXPECT_EQ(pool_open(2, UINT_MAX), nullptr) << "slots without end";
    }
    pool_close(nullptr);
    pool_close(pool_open(4, 8)); // never run: no threads to end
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

// -T N asks for N threads, one a processor at most, and 0 for one a
// processor, wherever the output goes; without it, one a processor, or one
// for every two into a pipe (one at the least), however many processors
// there are.
TEST(Threads, TheOptionsCountIsTheCountWorkedWith)
{
    struct Case {
        int processors;
        const char *argument; // none: -T not given
        unsigned threads;
        unsigned threads_into_pipe;
    };
    const Case cases[] = {
        {1, nullptr, 1, 1}, {2, nullptr, 2, 1}, {3, nullptr, 3, 1}, {5, nullptr, 5, 2},
        {8, nullptr, 8, 4}, {2, "1", 1, 1},     {8, "3", 3, 3},     {2, "3", 2, 2},
        {3, "256", 3, 3},   {2, "0", 2, 2},     {3, "0", 3, 3},     {8, "0", 8, 8},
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

class ThreadsForInputs : public ScratchFolder {};

// No more threads than pieces where every input's size is known; as many
// as asked where any input's bytes only come by reading it.
TEST_F(ThreadsForInputs, NoMoreThanThePiecesOfFilesOfKnownSize)
{
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    files.push_back(fifo);
    const std::string missing = folder + "/missing";
    const std::string empty = write_file("empty", "");
    const std::string ten = write_file("ten", std::string(10, 'x'));
    const std::string eleven = write_file("eleven", std::string(11, 'x'));
    const std::string many = write_file("many", std::string(95, 'x'));
    struct Case {
        std::vector<std::string> names;
        unsigned asked;
        unsigned threads;
    };
    const std::vector<Case> cases = {
        {{empty}, 4, 1},           {{ten}, 4, 1}, // the last byte of a piece
        {{eleven}, 4, 2},          {{many}, 8, 8},      {{many}, 16, 10}, {{many}, 1, 1}, {{ten, eleven, empty}, 8, 3},
        {{missing, eleven}, 8, 2}, {{ten, fifo}, 4, 4}, {{fifo}, 3, 3},
    };
    for (const Case &c : cases) {
        std::vector<char *> names;
        std::string shown;
        for (const std::string &name : c.names) {
            names.push_back(const_cast<char *>(name.c_str()));
            shown += name.substr(folder.size() + 1) + " ";
        }
        SCOPED_TRACE(shown + std::to_string(c.asked) + " asked");
        EXPECT_EQ(threads_for_inputs(c.asked, names.data(), static_cast<int>(names.size()), 10), c.threads);
    }
}

// Standard input, named or not, counts from where it stands.
TEST_F(ThreadsForInputs, StandardInputFromWhereItStands)
{
    const std::string file = write_file("input", std::string(25, 'x'));
    const int saved = ::dup(0);
    ASSERT_GE(saved, 0);
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::dup2(fd, 0), 0);
    ::close(fd);
    char dash[] = "-";
    char *named[] = {dash};
    EXPECT_EQ(threads_for_inputs(8, nullptr, 0, 10), 3U);
    ASSERT_EQ(::lseek(0, 6, SEEK_SET), 6);
    EXPECT_EQ(threads_for_inputs(8, named, 1, 10), 2U);
    ASSERT_EQ(::lseek(0, 30, SEEK_SET), 30);
    EXPECT_EQ(threads_for_inputs(8, nullptr, 0, 10), 1U);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::dup2(ends[0], 0), 0);
    EXPECT_EQ(threads_for_inputs(8, named, 1, 10), 8U);
    ::close(ends[0]);
    ::close(ends[1]);
    ASSERT_EQ(::dup2(saved, 0), 0);
    ::close(saved);
}

} // namespace
