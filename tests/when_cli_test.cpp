// primepairs-decode --when as its users see it: files of the real encoder,
// made with seeds the test chooses, searched in small windows around them.
#include "process.h"
#include "scratch.h"

#include <primepairs/random.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

const std::string encode_program = PRIMEPAIRS_ENCODE_PROGRAM;
const std::string decoder = PRIMEPAIRS_DECODE_PROGRAM;

class WhenCli : public ScratchFolder {
  protected:
    // primepairs-encode's lines of text, drawn from seed.
    std::string encoded(const std::string &text, std::uint32_t seed)
    {
        RunOptions options;
        options.input_file = write_file("plain", text);
        const RunResult run = run_program(encode_program, {"--seed=" + std::to_string(seed)}, options);
        EXPECT_EQ(run.status, 0);
        return run.out;
    }

    // Runs primepairs-decode --when on file, its standard output and error to
    // out and err, with SIGINT left to it or ignored, and sends it SIGINT
    // pause microseconds later, while it searches: its exit status, or -1
    // when a signal ended it.
    static int when_interrupted(const std::string &file, const char *until, bool ignored, const std::string &out,
                                const std::string &err, useconds_t pause)
    {
        const pid_t child = fork();
        if (child == 0) {
            (void)std::freopen(out.c_str(), "wb", stdout);
            (void)std::freopen(err.c_str(), "wb", stderr);
            (void)signal(SIGINT, ignored ? SIG_IGN : SIG_DFL);
            execl(decoder.c_str(), decoder.c_str(), "--when", until, file.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        EXPECT_NE(child, -1);
        usleep(pause);
        EXPECT_EQ(kill(child, SIGINT), 0);
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// A literal's bytes, its NULs too.
template <std::size_t size> std::string with_nuls(const char (&literal)[size])
{
    return {literal, size - 1};
}

// The seeds from first to last whose generator gives a one-byte text's values.
std::vector<std::uint32_t> seeds_making(char byte, const std::string &line, std::uint32_t first, std::uint32_t last)
{
    std::vector<std::uint32_t> seeds;
    for (std::uint64_t s = first; s <= last; ++s) {
        primepairs_random random;
        primepairs_random_seed(&random, static_cast<std::uint32_t>(s));
        std::int32_t values[2];
        primepairs_encode_random(&random, &byte, 1, values);
        if (line == std::to_string(values[0]) + " " + std::to_string(values[1]) + " \n") {
            seeds.push_back(static_cast<std::uint32_t>(s));
        }
    }
    return seeds;
}

// A window of 201 seconds around the seed 1797323412, 2026-12-15T08:30:12Z.
const std::vector<std::string> window = {"--when", "--since=2026-12-15 08:28:32", "--until=@1797323512"};
const std::string made = "made 1 1797323412 2026-12-15T08:30:12Z";
const std::string continues = "continues 1 1797323412 2026-12-15T08:30:12Z";

std::vector<std::string> with_window(const std::vector<std::string> &files)
{
    std::vector<std::string> args = window;
    args.insert(args.end(), files.begin(), files.end());
    return args;
}

// A shell command that runs primepairs-decode --when -T1 over the window
// on file, under kib KiB of address space.
std::string under_limit(unsigned kib, const std::string &file)
{
    std::string command = "ulimit -v " + std::to_string(kib) + " && exec " + decoder + " -T1";
    for (const std::string &arg : with_window({file})) {
        command += " '" + arg + "'";
    }
    return command;
}

TEST_F(WhenCli, AnEncodersFileIsSearchedOnceAndItsLinesContinueIt)
{
    const std::string lines = encoded(with_nuls("first line\nsecond\n\0\0\n\nlast"), 1797323412);
    RunOptions options;
    options.input_file = write_file("encoded", lines);
    const RunResult run = run_program(decoder, window, options);
    EXPECT_EQ(run.out, "1: " + made + "\n2: " + continues +
                           "\n3: any: every seed makes a line of bytes 0 alone\n4: any: every seed makes an empty "
                           "line\n5: " +
                           continues + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST_F(WhenCli, LinesOfOtherRunsAreSearchedOnTheirOwn)
{
    // The second line from a seed of its own, 100 seconds later, and the
    // third the first again: neither continues the line before it.
    const std::string first = encoded("made now\n", 1797323412);
    const std::string later = encoded("made later\n", 1797323512);
    const std::string file = write_file("mixed", first + later + first);
    const RunResult run = run_program(decoder, with_window({file}));
    EXPECT_EQ(run.out, "1: " + made + "\n2: made 1 1797323512 2026-12-15T08:31:52Z\n3: " + made + "\n");
    EXPECT_EQ(run.status, 0);
}

// A window of more parts than the search holds at once, twice over for
// every processor, so that each part's room is used again: the seed found
// in the first part is named once, not again with the parts after it.
TEST_F(WhenCli, AWindowOfManyPartsNamesEachSeedOnce)
{
    if (std::strlen(PRIMEPAIRS_EMULATOR) != 0) {
        GTEST_SKIP() << "a search of millions of seeds takes minutes under an emulator";
    }
    cpu_set_t processors;
    ASSERT_EQ(sched_getaffinity(0, sizeof processors, &processors), 0);
    const std::uint64_t parts = 2 * static_cast<std::uint64_t>(CPU_COUNT(&processors)) + 2;
    const std::uint64_t part_seeds = std::uint64_t{1} << 22U;
    const std::string file = write_file("made_now", encoded("made now\n", 1797323412));
    const RunResult run =
        run_program(decoder, {"--when", "--since=@1797323412",
                              "--until=@" + std::to_string(1797323412 + parts * part_seeds - 1), file});
    EXPECT_EQ(run.out, "1: " + made + "\n");
    EXPECT_EQ(run.status, 0);
}

TEST_F(WhenCli, ALineOfOneByteListsTheFirstOfItsSeedsAndCountsThemAll)
{
    const std::string line = encoded("A\n", 1797323412);
    const std::vector<std::uint32_t> seeds = seeds_making('A', line, 1797323312, 1797323512);
    ASSERT_GT(seeds.size(), 1U);
    std::string expected = "1: made " + std::to_string(seeds.size());
    for (std::size_t i = 0; i < seeds.size() && i < 8; ++i) {
        expected += " " + std::to_string(seeds[i]) + " 2026-12-15T08:";
        const std::uint32_t past = seeds[i] - 1797323400; // seconds past 08:30:00
        const std::uint32_t minute = 30 + past / 60;
        char time[32];
        (void)std::snprintf(time, sizeof time, "%02u:%02u", static_cast<unsigned>(minute),
                            static_cast<unsigned>(past % 60));
        expected += std::string(time) + "Z";
    }
    const RunResult run = run_program(decoder, with_window({write_file("short", line)}));
    EXPECT_EQ(run.out, expected + "\n");
}

// A first line of one byte is made by too many seeds to follow each: the
// lines after it are searched again with it, its NUL line's draws and all,
// and continue the one seed that made the file.
TEST_F(WhenCli, AFileWhoseFirstLineManySeedsMakeIsSearchedOnWithItsNextLines)
{
    const std::uint32_t seed = 1797323412;
    const std::string lines = encoded(with_nuls("A\n\0\nsecond line\nthird\n"), seed);
    const std::string first_line = lines.substr(0, lines.find('\n') + 1);
    const std::vector<std::uint32_t> seeds = seeds_making('A', first_line, seed - 10000, seed + 10000);
    ASSERT_GT(seeds.size(), 64U);
    const RunResult run =
        run_program(decoder, {"--when", "--since=@" + std::to_string(seed - 10000),
                              "--until=@" + std::to_string(seed + 10000), write_file("lines", lines)});
    const std::string out = run.out;
    EXPECT_EQ(out.rfind("1: made " + std::to_string(seeds.size()) + " " + std::to_string(seeds[0]) + " ", 0), 0U)
        << out;
    EXPECT_NE(
        out.find("\n2: any: every seed makes a line of bytes 0 alone\n3: " + continues + "\n4: " + continues + "\n"),
        std::string::npos)
        << out;
    EXPECT_EQ(run.status, 0);
}

TEST_F(WhenCli, SaysWhatItCannotDate)
{
    const std::string line = encoded("hello\n", 1797323412);
    const std::string a_b = encoded("a\nb\n", 1797323412);
    const std::vector<std::uint32_t> a_seeds =
        seeds_making('a', a_b.substr(0, a_b.find('\n') + 1), 1797323312, 1797323512);
    ASSERT_EQ(a_seeds.size(), 2U);
    ASSERT_EQ(a_seeds[0], 1797323412U);
    // The one-byte line after it is made afresh by a seed of the window too,
    // which its answer shows with the chain it continues.
    const std::string b_line = a_b.substr(a_b.find('\n') + 1);
    const std::vector<std::uint32_t> b_seeds = seeds_making('b', b_line, 1797323312, 1797323512);
    ASSERT_EQ(b_seeds.size(), 1U);
    const std::string b_made = "; made 1 " + std::to_string(b_seeds[0]) + " 2026-12-15T08:31:0" +
                               std::to_string(b_seeds[0] - 1797323460) + "Z";
    struct Case {
        const char *name;
        std::string lines;
        std::string out;
        int status;
    };
    const std::vector<Case> cases = {
        {"a line no seed of the window made", encoded("hello\n", 1797323513),
         "1: none: no seed from 2026-12-15T08:28:32Z to 2026-12-15T08:31:52Z makes this line\n", 0},
        // After the refusal, the same line is made afresh; then another
        // run's first line, of one byte, made by two seeds of the window,
        // and its next line, which continues one of them alone.
        {"a refused line, which breaks the chain", line + "144 216 0 5\n" + line + a_b,
         "1: " + made + "\n2: refused: pair 2 (0 5): a number is zero\n3: " + made +
             "\n4: made 2 1797323412 2026-12-15T08:30:12Z " + std::to_string(a_seeds[1]) +
             " 2026-12-15T08:30:" + std::to_string(a_seeds[1] - 1797323400) + "Z\n5: " + continues + b_made + "\n",
         1},
        {"a CR LF line and a last line without LF",
         line.substr(0, line.size() - 1) + "\r\n" + line.substr(0, line.size() - 1),
         "1: " + made + "\n2: " + made + "\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = run_program(decoder, with_window({write_file("lines", c.lines)}));
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, c.status);
    }
}

// Lines made after lines of bytes 0 alone, and a window of one second:
// the seed is found, as the chain of the lines before, by itself.
TEST_F(WhenCli, AWindowOfOneSecondFindsItsSeedAfterLinesOfBytesZero)
{
    const std::string lines = encoded(with_nuls("\0\nHello\n"), 2787449272U);
    const std::string at = "@2787449272";
    const RunResult run =
        run_program(decoder, {"--when", "--since=" + at, "--until=" + at, write_file("lines", lines)});
    EXPECT_EQ(run.out, "1: any: every seed makes a line of bytes 0 alone\n2: continues 1 2787449272 "
                       "2058-05-01T03:27:52Z\n");
    EXPECT_EQ(run.status, 0);
}

// The seeds' last day, taken whole, is a window that ends at their last
// second, and -T1 searches on one thread what more threads find.
TEST_F(WhenCli, TheLastDayAndOneThreadSearchAsTheyShould)
{
    const std::string file = write_file("last", encoded("the last second\n", 4294967295U));
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--when", "--since=2106-02-07", "--until=2106-02-07", file},
          std::vector<std::string>{"--when", "-T1", "--since=@4294960000", "--until=2106-02-07", file}}) {
        const RunResult run = run_program(decoder, args);
        EXPECT_EQ(run.out, "1: made 1 4294967295 2106-02-07T06:28:15Z\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

// A line too long to hold is searched on its first values, and the seeds
// found are held to the rest as it comes: the chains through it and after
// it are those of a short line, and a change near its end is seen.
TEST_F(WhenCli, ALongLineIsFollowedToItsEnd)
{
    std::string long_text(200000, 'x');
    for (std::size_t i = 0; i < long_text.size(); ++i) {
        long_text[i] = static_cast<char>('a' + i * 7919 % 26);
    }
    const std::string lines = encoded("first\n" + long_text + "\nafter\n", 1797323412);
    const std::string alone = encoded(long_text + "\n", 1797323412);
    // The long line's last pair, its primes swapped.
    const std::string body = alone.substr(0, alone.size() - 2);
    const std::size_t b = body.rfind(' ');
    const std::size_t a = body.rfind(' ', b - 1);
    const std::string changed =
        body.substr(0, a + 1) + body.substr(b + 1) + " " + body.substr(a + 1, b - a - 1) + " \n";
    ASSERT_EQ(changed.size(), alone.size());
    ASSERT_NE(changed, alone);
    struct Case {
        const char *name;
        std::string lines;
        std::string out;
        int status;
    };
    const std::vector<Case> cases = {
        {"a run's lines", lines, "1: " + made + "\n2: " + continues + "\n3: " + continues + "\n", 0},
        {"the long line alone", alone, "1: " + made + "\n", 0},
        {"a pair changed at its end", changed,
         "1: none: no seed from 2026-12-15T08:28:32Z to 2026-12-15T08:31:52Z makes this line\n", 0},
        {"a pair no byte makes at its end", alone.substr(0, alone.size() - 1) + "0 5\n" + alone,
         "1: refused: column " + std::to_string(alone.size()) + ": pair 200001 (0 5): a number is zero\n2: " + made +
             "\n",
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = run_program(decoder, with_window({write_file("lines", c.lines)}));
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.status, c.status);
    }
}

// A long line's memory is bounded after a short line too: each line is
// judged afresh on whether it can be followed, not held whole for the line
// before it.  Under the least address space a short line's search runs in,
// and 16 MiB more, a line of 3,000,000 bytes (6 M numbers) is answered.
TEST_F(WhenCli, ALongLineAfterAShortOneIsNotHeldWhole)
{
    if (under_sanitizer || std::strlen(PRIMEPAIRS_EMULATOR) != 0) {
        GTEST_SKIP() << "a sanitizer's runtime, or an emulator, holds address space of its own";
    }
    std::string long_text(3000000, 'x');
    for (std::size_t i = 0; i < long_text.size(); ++i) {
        long_text[i] = static_cast<char>('a' + i * 7919 % 26);
    }
    const std::string small = write_file("small", encoded("hi\n", 1797323412));
    const std::string lines = write_file("lines", encoded("hi\n" + long_text + "\n", 1797323412));
    unsigned kib = 8192;
    while (kib < 262144 && run_program("/bin/sh", {"-c", under_limit(kib, small)}).out != "1: " + made + "\n") {
        kib *= 2;
    }
    const RunResult run = run_program("/bin/sh", {"-c", under_limit(kib + 16384, lines)});
    EXPECT_EQ(run.out, "1: " + made + "\n2: " + continues + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// Where memory runs out part way through a file, the lines before the one
// that found none are answered before the message, and the run stops
// there: the lines come from a pipe that has no end after them.  Under the
// least address space a short line's search runs in, and 8 MiB more,
// 1,500 lines of 1,000 bytes (12 MB of numbers) cannot all be held.
TEST_F(WhenCli, WhereMemoryRunsOutTheLinesBeforeAreAnswered)
{
    if (under_sanitizer || std::strlen(PRIMEPAIRS_EMULATOR) != 0) {
        GTEST_SKIP() << "a sanitizer's runtime, or an emulator, holds address space of its own";
    }
    std::string text;
    for (int i = 0; i < 1500; ++i) {
        std::string line = "line " + std::to_string(i) + " ";
        line.resize(1000, static_cast<char>('a' + i % 26));
        text += line + "\n";
    }
    const std::string small = write_file("small", encoded("hi\n", 1797323412));
    const std::string lines = write_file("lines", encoded(text, 1797323412));
    unsigned kib = 4096;
    while (kib < 262144 && run_program("/bin/sh", {"-c", under_limit(kib, small)}).out != "1: " + made + "\n") {
        kib += 1024;
    }
    RunOptions endless;
    endless.timeout_seconds = 60;
    const RunResult run = run_program(
        "/bin/sh", {"-c", "cat '" + lines + "' /dev/zero | { " + under_limit(kib + 8192, "-") + "; }"}, endless);
    ASSERT_FALSE(run.timed_out);
    ASSERT_EQ(run.status, 1) << run.err;
    const std::string prefix = "primepairs-decode: -:";
    ASSERT_EQ(run.err.rfind(prefix, 0), 0U) << run.err;
    const int failed = std::stoi(run.err.substr(prefix.size()));
    EXPECT_EQ(run.err, prefix + std::to_string(failed) + ": out of memory\n");
    ASSERT_GT(failed, 1);
    std::string answered = "1: " + made + "\n";
    for (int i = 2; i < failed; ++i) {
        answered += std::to_string(i) + ": " + continues + "\n";
    }
    // Compared whole, shown short: some hundreds of lines.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), failed - 1);
    EXPECT_TRUE(run.out == answered) << run.out.substr(0, 200);
}

// Lines that come slowly, as a log being written does: each is answered
// before the next comes, and the chain goes on, on standard input or from
// a named FIFO.
TEST_F(WhenCli, LinesThatComeSlowlyAreAnsweredAsTheyCome)
{
    if (std::strlen(PRIMEPAIRS_EMULATOR) != 0) {
        GTEST_SKIP() << "the pipes would reach the emulator";
    }
    const std::string lines = encoded("first\nsecond\n", 1797323412);
    const std::size_t second = lines.find('\n') + 1;
    const std::string fifo = write_file("fifo", ""); // removed with the folder
    ASSERT_EQ(std::remove(fifo.c_str()), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "a named FIFO" : "standard input");
        Child child(decoder, with_window({named ? fifo : "-"}));
        // A FIFO's writer, opened once the program opens it to read.
        const int writer = named ? open(fifo.c_str(), O_WRONLY) : -1;
        const auto give = [&](const std::string &bytes) {
            if (named) {
                ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            } else {
                child.write(bytes);
            }
        };
        // The first answer comes while the input is still open.
        give(lines.substr(0, second));
        const std::string first = "1: " + made + "\n";
        EXPECT_EQ(child.read_until(first, 20), first);
        give(lines.substr(second));
        (void)(named ? close(writer) : 0);
        child.close_input();
        std::string both = first;
        both += "2: " + continues + "\n";
        EXPECT_EQ(child.read_until(both, 20), both);
        EXPECT_EQ(child.wait(), 0);
    }
}

// Lines given one at a time, each answered before the next is written, are
// answered as the same lines read at once: a chain through lines of bytes
// 0 alone is searched joined with them, though each came in a batch of its
// own.
TEST_F(WhenCli, AnswersDoNotDependOnHowTheLinesCome)
{
    if (std::strlen(PRIMEPAIRS_EMULATOR) != 0) {
        GTEST_SKIP() << "the pipes would reach the emulator";
    }
    const std::vector<std::string> texts = {with_nuls("\0\n\0\nab\n"), with_nuls("hi\n\0\n\0\0\nab\nc\n")};
    for (const std::string &text : texts) {
        const std::string lines = encoded(text, 1797323412);
        SCOPED_TRACE(lines);
        const RunResult whole = run_program(decoder, with_window({write_file("lines", lines)}));
        ASSERT_NE(whole.out.find("continues 1 1797323412"), std::string::npos);
        Child child(decoder, with_window({"-"}));
        std::size_t answers_end = 0;
        for (std::size_t at = 0; at < lines.size();) {
            const std::size_t next = lines.find('\n', at) + 1;
            child.write(lines.substr(at, next - at));
            at = next;
            // Its answer before the next line is written.
            answers_end = whole.out.find('\n', answers_end) + 1;
            const std::string so_far = whole.out.substr(0, answers_end);
            ASSERT_EQ(child.read_until(so_far, 20), so_far);
        }
        child.close_input();
        EXPECT_EQ(child.wait(), 0);
    }
}

// A file of more lines than a pass over the window searches: its chain
// goes on from one pass to the next.
TEST_F(WhenCli, AChainGoesOnFromOnePassToTheNext)
{
    std::string text;
    for (int i = 0; i < 9000; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    const RunResult run = run_program(decoder, {"--when", "--since=@1797323412", "--until=@1797323412",
                                                write_file("lines", encoded(text, 1797323412))});
    std::string expected = "1: " + made + "\n";
    for (int i = 2; i <= 9000; ++i) {
        expected += std::to_string(i) + ": " + continues + "\n";
    }
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.status, 0);
}

// Windows that end at the seeds' edges find each seed in them once.
TEST_F(WhenCli, WindowsAtTheSeedsEdgesFindEachSeedOnce)
{
    struct Case {
        std::uint32_t seed;
        std::uint32_t since;
        std::uint32_t until;
    };
    const std::vector<Case> cases = {
        {2147483648U, 2147483548U, 2147483648U}, {2147483647U, 2147483547U, 2147483648U},
        {2147483648U, 2147483648U, 2147483648U}, {1797323412U, 1797323412U, 1797323412U},
        {4294967295U, 4294967295U, 4294967295U}, {0U, 0U, 100U},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seed);
        const std::string file = write_file("line", encoded("at the edge\n", c.seed));
        const RunResult run = run_program(
            decoder, {"--when", "--since=@" + std::to_string(c.since), "--until=@" + std::to_string(c.until), file});
        char date[32];
        const auto seconds = static_cast<std::time_t>(c.seed);
        (void)std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&seconds));
        // Seeds 0 and 1 make the same lines.
        const std::string seeds = c.seed == 0 ? "2 0 1970-01-01T00:00:00Z 1 1970-01-01T00:00:01Z"
                                              : "1 " + std::to_string(c.seed) + " " + date;
        EXPECT_EQ(run.out, "1: made " + seeds + "\n");
    }
}

// A line that exactly as many seeds make as are followed one by one, then
// a line that continues it; and a file's chain, which stops at its end.
TEST_F(WhenCli, ChainsAreFollowedToTheirEdges)
{
    const std::uint32_t seed = 1797323412;
    const std::string lines = encoded("A\nthe next line\n", seed);
    const std::string first_line = lines.substr(0, lines.find('\n') + 1);
    const std::vector<std::uint32_t> seeds = seeds_making('A', first_line, seed, seed + 20000);
    ASSERT_GE(seeds.size(), 64U);
    const std::string until = "--until=@" + std::to_string(seeds[63]);
    const RunResult run =
        run_program(decoder, {"--when", "--since=@" + std::to_string(seed), until, write_file("lines", lines)});
    EXPECT_EQ(run.out.rfind("1: made 64 1797323412 2026-12-15T08:30:12Z ", 0), 0U) << run.out;
    EXPECT_NE(run.out.find("\n2: " + continues + "\n"), std::string::npos) << run.out;

    const std::string next = lines.substr(lines.find('\n') + 1);
    const std::string a = write_file("a", lines.substr(0, lines.find('\n') + 1));
    const std::string b = write_file("b", next);
    const RunResult two = run_program(decoder, {"--when", "--since=@" + std::to_string(seed), until, a, b});
    EXPECT_NE(two.out.find("\n" + b + ":1: none: "), std::string::npos) << two.out;
}

TEST_F(WhenCli, NamesTheFilesWhenThereAreMany)
{
    const std::string empty = write_file("empty", "");
    const std::string b = write_file("b", encoded("yz\n", 1797323412));
    const RunResult run = run_program(decoder, with_window({b, empty, b}));
    EXPECT_EQ(run.out, b + ":1: " + made + "\n" + b + ":1: " + made + "\n");
    EXPECT_EQ(run.err, "primepairs-decode: " + empty + ": no lines to search\n");
    EXPECT_EQ(run.status, 1);
}

TEST_F(WhenCli, RefusesWindowsItCannotSearch)
{
    const std::string try_help = "Try 'primepairs-decode --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"--when", "--since=2026-12-15", "--until=2026-12-14"},
         "primepairs-decode: the window ends before it starts: --since=2026-12-15 is after --until=2026-12-14\n"},
        {{"--when", "--since=2026-12-15 10:00", "--until=2026-12-15 09:59:59"},
         "primepairs-decode: the window ends before it starts: --since=2026-12-15 10:00 is after --until=2026-12-15 "
         "09:59:59\n"},
        {{"--when", "--since=last week"}, "primepairs-decode: invalid date for --since: 'last week'\n"},
        {{"--when", "--until=2026-02-30"}, "primepairs-decode: invalid date for --until: '2026-02-30'\n"},
        {{"--when", "--since=1969-12-31"},
         "primepairs-decode: date '1969-12-31' of --since is outside the seconds a seed names, 1970-01-01 00:00:00 "
         "to 2106-02-07 06:28:15 UTC\n"},
        {{"--since=2026-12-15"},
         "primepairs-decode: --since and --until narrow the search of --when, which was not given\n"},
        {{"--when", "--since"}, "primepairs-decode: option '--since' requires an argument\n"},
    };
    for (const Case &c : cases) {
        const RunResult run = run_program(decoder, c.args);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err + try_help);
        EXPECT_EQ(run.status, 2);
    }
}

// A Ctrl-C while the lines are searched stops the search with what it
// found, each line's own, says so, and ends the run with 130, as a shell
// gives a program SIGINT ended; the lines that need no search are answered
// as ever.
TEST_F(WhenCli, ACtrlCStopsTheSearchWithWhatItFound)
{
    if (std::strlen(PRIMEPAIRS_EMULATOR) != 0) {
        GTEST_SKIP() << "the signal would reach the emulator";
    }
    // A line of one byte, searched over all 2^32 seeds: seconds at least.
    const std::string file = write_file("lines", "0 0 \n" + encoded("A\n", 5) + encoded("not reached\n", 4000000000U));
    const std::string out = write_file("out", "");
    const std::string err = write_file("err", "");
    EXPECT_EQ(when_interrupted(file, "--until=@4294967295", false, out, err, 300000), 130);
    const std::string answers = read_file(out);
    EXPECT_EQ(answers.rfind("1: any: every seed makes a line of bytes 0 alone\n2: interrupted ", 0), 0U) << answers;
    // The one-byte line was found by some seeds, the long one, made near
    // the end of the seeds, by none yet.
    EXPECT_EQ(answers.find("\n2: interrupted 0"), std::string::npos) << answers;
    EXPECT_NE(answers.find("\n3: interrupted 0\n"), std::string::npos) << answers;
    EXPECT_EQ(read_file(err), "primepairs-decode: interrupted\n");
}

// A Ctrl-C that whoever started the program ignores does not stop it.
TEST_F(WhenCli, AnIgnoredCtrlCStaysIgnored)
{
    if (std::strlen(PRIMEPAIRS_EMULATOR) != 0) {
        GTEST_SKIP() << "the signal would reach the emulator";
    }
    // A line of one byte, searched over 2^27 seeds: a fraction of a second
    // at least, in which the signal comes.
    const std::string file = write_file("lines", "0 0 \n" + encoded("A\n", 5));
    const std::string out = write_file("out", "");
    const std::string err = write_file("err", "");
    EXPECT_EQ(when_interrupted(file, "--until=@134217727", true, out, err, 50000), 0);
    // The line of one byte after a line of bytes 0: the seeds that make the
    // two, and those that make it alone.
    EXPECT_NE(read_file(out).find("\n2: continues "), std::string::npos) << read_file(out);
    EXPECT_NE(read_file(out).find("; made "), std::string::npos) << read_file(out);
}

} // namespace
