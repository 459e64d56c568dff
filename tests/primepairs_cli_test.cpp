// The program as its users see it: a separate process, its streams and status.
#include "process.h"
#include "reference.h"
#include "scratch.h"
#include "texts.h"

#include <primepairs/transform.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the built program as a child process and checks its output, error text and exit status or
// signal. The expected line can't be fixed in advance because the program seeds itself from the
// clock, so a run is bracketed by two clock readings and compared with the reference line for each
// second between them. A second check parses the same line by itself, so a fault shared with the
// reference would still show. The remaining tests cover the prompt, failed writes, a vanished
// reader and failed allocation.
const std::string program = PRIMEPAIRS_PROGRAM;

std::string expected_line(const std::string &text, std::uint32_t seed)
{
    // Seeding has to come right before the call, as the draws continue from the C library's one
    // shared generator. The array returned is the caller's to free.
    std::srand(seed);
    std::int32_t count = 0;
    std::int32_t *values = Tr4NsF0rm(text.c_str(), &count);
    std::string line = reference_line(values, count);
    std::free(values);
    return line;
}

// A run with the clock read just before and just after it; the program's own reading lies between
// the two, both included.
struct TimedRun {
    RunResult result;
    std::time_t started = 0;
    std::time_t ended = 0;
};

TimedRun timed_run(const std::vector<std::string> &args)
{
    TimedRun run;
    run.started = std::time(nullptr);
    run.result = run_program(program, args);
    run.ended = std::time(nullptr);
    return run;
}

// The seed is the clock in whole seconds: the line must be the one some
// second of the run's interval gives.
::testing::AssertionResult line_from_some_second(const TimedRun &run, const std::string &text)
{
    // Both ends count: a run started at second 100 and ended at 101 may have used either, so both
    // seeds are tried.
    for (std::time_t t = run.started; t <= run.ended; ++t) {
        if (run.result.out == expected_line(text, static_cast<std::uint32_t>(t))) {
            return ::testing::AssertionSuccess();
        }
    }
    return ::testing::AssertionFailure() << "no seed from " << run.started << " to " << run.ended
                                         << " gives the line printed for a text of " << text.size() << " bytes";
}

// Checks the line's form without the program's own code: numbers each
// followed by one space, then a newline; a pair of table primes per byte.
void expect_pairs_of(const std::string &line, const std::string &text)
{
    // back() on an empty string is undefined, so emptiness is ruled out first.
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\n');
    const std::set<long> table(primes, primes + 10);
    std::vector<long> numbers;
    const char *p = line.c_str();
    while (*p != '\n') {
        char *end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an old value would
        // look like a failure.
        errno = 0;
        numbers.push_back(std::strtol(p, &end, 10));
        ASSERT_TRUE(end != p && errno == 0 && *end == ' ') << "bad field at " << (p - line.c_str());
        // strtol itself accepts leading spaces, a plus sign and zeros, so the first character is
        // checked separately.
        ASSERT_TRUE(*p == '-' || (*p >= '1' && *p <= '9')) << "field with a sign or zero in front";
        p = end + 1;
    }
    ASSERT_EQ(p + 1, line.c_str() + line.size()) << "something after the newline";
    ASSERT_EQ(numbers.size(), 2 * text.size());
    for (std::size_t j = 0; j < text.size(); ++j) {
        // Bytes count as signed: 0xE9 is 233 - 256 = -23, so its numbers are negative, and -69 /
        // -23 gives back the prime 3. An argument holds no zero byte, so the divisions below are
        // defined.
        const long byte = static_cast<signed char>(text[j]);
        const long first = numbers[2 * j];
        const long second = numbers[2 * j + 1];
        // Divisibility comes first because division truncates: 217 / 72 would pass for 3.
        ASSERT_TRUE(first % byte == 0 && second % byte == 0 && first != second) << "pair " << j;
        ASSERT_EQ(table.count(first / byte), 1U) << "pair " << j;
        ASSERT_EQ(table.count(second / byte), 1U) << "pair " << j;
    }
}

TEST(Cli, NoTextPrintsThePrompt)
{
    const RunResult run = run_program(program, {});
    EXPECT_EQ(run.out, "Give me a string\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
}

TEST(Cli, PrintsTheLineOfTheClocksSeed)
{
    struct Case {
        const char *name;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"empty text", {""}},
        {"Hi", {"Hi"}},
        {"further arguments ignored", {"Hi", "there", "--help"}},
        {"bytes from 0x80 on", {"\xE9\x80\xFF caf\xC3\xA9"}},
        {"an option is a text", {"--help"}},
        {"no wildcard expansion", {"*"}},
        {"longest argument", {random_text(longest_argument, 7)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TimedRun run = timed_run(c.args);
        EXPECT_EQ(run.result.status, 0);
        EXPECT_EQ(run.result.err, "");
        // Only the first argument is encoded, so both checks use it whatever follows.
        EXPECT_TRUE(line_from_some_second(run, c.args[0]));
        expect_pairs_of(run.result.out, c.args[0]);
    }
}

TEST(Cli, EmptyTextPrintsTheNewlineAlone)
{
    const RunResult run = run_program(program, {""});
    EXPECT_EQ(run.out, "\n");
    EXPECT_EQ(run.status, 0);
}

TEST(Cli, RunsWithinOneSecondPrintTheSameLine)
{
    // Retried until both runs fall within one second of the clock.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // If the clock still shows this second after both runs, both programs were seeded with it.
        const std::time_t before = std::time(nullptr);
        const RunResult first = run_program(program, {"same second"});
        const RunResult second = run_program(program, {"same second"});
        if (std::time(nullptr) == before) {
            EXPECT_EQ(first.out, second.out);
            return;
        }
    }
    GTEST_SKIP() << "the clock kept turning over between runs";
}

TEST(Cli, FailedWritesReportAndFail)
{
    // The prompt exits with status 1 even when written, so for the empty set it is the error text
    // that tells a failed write apart.
    const std::vector<std::vector<std::string>> arg_sets = {{}, {"Hi"}, {random_text(longest_argument, 11)}};
    for (const OutputFailure &c : output_failures) {
        for (const auto &args : arg_sets) {
            SCOPED_TRACE(std::string(c.name) + (args.empty() ? ", no text" : ", text"));
            RunOptions options;
            options.out = c.out;
            // With SIGPIPE ignored, writing to a pipe without a reader returns EPIPE, which the
            // program can report, instead of killing it.
            options.ignore_sigpipe = true;
            const RunResult run = run_program(program, args, options);
            EXPECT_EQ(run.err, std::string("primepairs: write error: ") + std::strerror(c.error) + "\n");
            EXPECT_EQ(run.status, 1);
        }
    }
}

TEST(Cli, ReaderGoneEndsTheProgramSilently)
{
    // SIGPIPE keeps its default action here, so the first write kills the program before it can
    // report anything.
    RunOptions options;
    options.out = Stdout::reader_gone;
    const RunResult run = run_program(program, {"Hi"}, options);
    EXPECT_EQ(run.signal, SIGPIPE);
    EXPECT_EQ(run.err, "");
}

TEST(Cli, OutOfMemoryReportsAndFails)
{
    if (under_sanitizer) {
        GTEST_SKIP() << "the sanitizer's allocator must come first; it cannot be preloaded over";
    }
    RunOptions options;
    // The two literals join into one variable, which run_program places ahead of the inherited
    // environment or hands to the emulator.
    options.environment = {"LD_PRELOAD=" FAIL_ALLOC_LIBRARY};
    const RunResult failed = run_program(program, {random_text(longest_argument, 3)}, options);
    // Nothing may reach standard output, not even part of a line.
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "primepairs: out of memory\n");
    EXPECT_EQ(failed.status, 1);

    // An empty text needs no memory, whatever the allocator says to zero bytes.
    const RunResult empty = run_program(program, {""}, options);
    EXPECT_EQ(empty.out, "\n");
    EXPECT_EQ(empty.status, 0);
}

} // namespace
