// The stream programs with threads, held to what one thread does: the same
// bytes out, the same messages, in the same order, the same status, for
// every thread count and wherever the input is cut into pieces.  A hidden
// option makes the pieces as small as a byte, so that small inputs reach
// every edge: a piece that ends inside a number, at a line's end, inside a
// CR LF, or inside a line longer than a piece.
#include "process.h"
#include "reference.h"
#include "scratch.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string decoder = PRIMEPAIRS_DECODE_PROGRAM;
const std::string encoder = PRIMEPAIRS_ENCODE_PROGRAM;

class ThreadsCli : public ScratchFolder {};

constexpr unsigned seed = 41;

std::string encoded(const std::vector<std::string> &texts, bool unended = false)
{
    return value_lines(texts, seed, unended);
}

std::string repeated(const std::string &s, std::size_t times)
{
    std::string all;
    for (std::size_t i = 0; i < times; ++i) {
        all += s;
    }
    return all;
}

// Lines of every sort a piece's edge can fall in.
std::vector<std::string> mixed_texts()
{
    std::vector<std::string> texts = {"Hello", "", "x", std::string("a\0b", 3), "\xE9t\xE9", std::string(9, '\0')};
    for (std::uint32_t i = 0; i < 6; ++i) {
        texts.push_back(random_text(i * 7 + 1, i + 100));
    }
    return texts;
}

struct Outcome {
    RunResult apart;  // standard output and error apart
    RunResult merged; // standard error into standard output, as 2>&1
};

Outcome run_both(const std::string &program, const std::vector<std::string> &args, RunOptions input)
{
    Outcome outcome;
    outcome.apart = run_program(program, args, input);
    input.merge_error = true;
    outcome.merged = run_program(program, args, input);
    return outcome;
}

// Standard input: the file, already read up to offset.
RunOptions file_in(const std::string &path, std::int64_t offset = 0)
{
    RunOptions input;
    input.input_file = path;
    input.input_offset = offset;
    return input;
}

// Standard input: a pipe the bytes are written into.
RunOptions pipe_in(const std::string &bytes)
{
    RunOptions input;
    input.input_text = bytes;
    input.timeout_seconds = 120;
    return input;
}

// Holds two threads at each piece size, and three and eight threads at the
// first, the last and a middle one, to one thread's run of the same
// arguments and input: the same bytes out, the same messages, the same
// status, and standard input's offset left where one thread leaves it.
void expect_as_one_thread(const std::string &program, const std::vector<std::string> &args,
                          const std::vector<std::string> &pieces, const RunOptions &input = {})
{
    std::vector<std::string> one = {"-T1"};
    one.insert(one.end(), args.begin(), args.end());
    const Outcome expected = run_both(program, one, input);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const bool few = i == 0 || i == pieces.size() / 2 || i + 1 == pieces.size();
        for (const char *threads : {"-T2", "-T3", "-T8"}) {
            if (!few && std::strcmp(threads, "-T2") != 0) {
                continue;
            }
            SCOPED_TRACE(std::string(threads) + " ---piece-size=" + pieces[i]);
            std::vector<std::string> many = {threads, "---piece-size=" + pieces[i]};
            many.insert(many.end(), args.begin(), args.end());
            const Outcome got = run_both(program, many, input);
            EXPECT_TRUE(got.apart.out == expected.apart.out) << "standard output differs";
            EXPECT_EQ(got.apart.err, expected.apart.err);
            EXPECT_EQ(got.apart.status, expected.apart.status);
            EXPECT_FALSE(got.apart.timed_out);
            EXPECT_EQ(got.apart.input_offset, expected.apart.input_offset) << "standard input left elsewhere";
            EXPECT_TRUE(got.merged.out == expected.merged.out) << "the two streams on one pipe differ";
        }
    }
}

// The ways the input can come: a file named, read by every thread at its
// own offsets, or standard input a pipe, read by one thread at a time.
struct Way {
    const char *name;
    bool pipe;
};
const Way ways[] = {{"a file", false}, {"a pipe", true}};

// Runs expect_as_one_thread on input that comes the way way says, named
// last in args where it is a file.
void expect_as_one_thread_from(const Way &way, const std::string &program, std::vector<std::string> args,
                               const std::vector<std::string> &pieces, const std::string &input,
                               const std::string &file)
{
    SCOPED_TRACE(std::string("from ") + way.name);
    if (way.pipe) {
        expect_as_one_thread(program, args, pieces, pipe_in(input));
    } else {
        args.push_back(file);
        expect_as_one_thread(program, args, pieces);
    }
}

// Every piece size from one byte to past the input's longest line, and one
// larger than the input.  Under an emulator or a sanitizer, where each run
// costs tens of times as much, the sizes of the Fibonacci numbers alone:
// ends at every place still, if not at every place in every run.
std::vector<std::string> every_piece_up_to(std::size_t most)
{
    const bool costly = under_sanitizer || !std::string(PRIMEPAIRS_EMULATOR).empty();
    std::vector<std::string> pieces;
    for (std::size_t size = 1, previous = 1; size <= most;) {
        pieces.push_back(std::to_string(size));
        const std::size_t next = costly ? size + previous : size + 1;
        previous = size;
        size = next;
    }
    pieces.emplace_back("1000000");
    return pieces;
}

TEST_F(ThreadsCli, DecodingIsOneThreadsAtEveryPieceEdge)
{
    const std::string good = encoded(mixed_texts());
    struct Case {
        const char *name;
        std::string input;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        {"good lines", good, {}},
        {"good lines, -z", good, {"-z"}},
        {"refused lines between good ones",
         encoded({"one"}) + "72 144\n" + encoded({"two", ""}) + "x\n\n7\n2 3 4 6\r\n" + encoded({"three"}),
         {}},
        {"refused lines first and last", "72 144 x\n" + encoded({"mid"}) + "2 3 -2 -3", {}},
        {"CR LF ends and a last line without LF", "2 3\r\n\r\n2 3 4 6\r\n" + encoded({"end"}, true) + "\r", {}},
        {"empty lines", std::string(40, '\n'), {}},
        {"one-byte lines", repeated(encoded({"H"}), 12), {"-z"}},
    };
    for (const Way &way : ways) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const std::string file = write_file("input", c.input);
            expect_as_one_thread_from(way, decoder, c.options, every_piece_up_to(60), c.input, file);
        }
    }
}

// A line longer than a piece and the room past it goes through the main
// thread's decoder, held no more than one thread holds it, and read at
// offsets from a file; what is around it goes in pieces.  Pieces that
// leave it just longer than a job can read on for, or far longer; good,
// refused at its start or its end, or last without its LF.
TEST_F(ThreadsCli, DecodingALineLongerThanAPiece)
{
    constexpr std::size_t held = std::size_t{64} * 1024;
    const std::string text = random_text(held + 300, 7);
    std::string long_line = encoded({text});
    long_line.pop_back();
    const std::string lines = repeated(encoded({"short", "lines", ""}), 200);
    struct Case {
        const char *name;
        std::string input;
    };
    const std::vector<Case> cases = {
        {"good", lines + long_line + "\n" + lines},
        {"refused after its text went out", lines + long_line + " 72 144\n" + lines},
        {"refused at its end, then a refused line of its own", long_line + " x\n72 144\n" + lines},
        {"refused at its start", lines + "x " + long_line + "\n" + lines},
        {"good, then a refused line", long_line + "\n72 144\n"},
        {"good and last, without LF", lines + long_line},
        {"refused and last, without LF", lines + long_line + " 72"},
    };
    // A job reads twice its piece and a byte: the line is a little longer
    // than that at the first two.
    const std::vector<std::string> pieces = {std::to_string(long_line.size() / 2 - 2),
                                             std::to_string(long_line.size() / 3),
                                             "100",
                                             "4096",
                                             "65536",
                                             "1000000"};
    for (const Way &way : ways) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const std::string file = write_file("input", c.input);
            expect_as_one_thread_from(way, decoder, {}, pieces, c.input, file);
        }
    }
}

TEST_F(ThreadsCli, DecodingFilesAndStandardInputInTurn)
{
    const std::string first = write_file("first", repeated(encoded({"first", "x"}), 30) + "72 144\n");
    const std::string second = write_file("second", encoded({"second"}) + "2 3");
    const std::string input = write_file("stdin", "x\n" + repeated(encoded({"third"}), 30));
    expect_as_one_thread(decoder, {first, folder + "/missing", "-", second, folder, first}, {"1", "7", "64", "100000"},
                         file_in(input));
}

// Standard input a file that was read in part before, as by
// `(head -c K >/dev/null; program) < file`: read from there on, as what is
// left of it, and left at its end, so that a later "-" reads nothing more,
// as cat does, and whoever reads it next goes on from there.
TEST_F(ThreadsCli, StandardInputAFileReadInPart)
{
    const std::string lines =
        encoded({"one", "two"}) + "72 144\n" + repeated(encoded({"three", ""}), 20) + "x\n" + encoded({"four"}, true);
    const std::string text = repeated("a line of text\n", 20) + "no end";
    struct Program {
        const char *name;
        const std::string &path;
        std::vector<std::string> options;
        const std::string &input;
    };
    const Program programs[] = {{"primepairs-decode", decoder, {}, lines},
                                {"primepairs-encode", encoder, {"--seed=5"}, text}};
    for (const Program &program : programs) {
        const std::string file = write_file("input", program.input);
        const std::string other = write_file("other", program.input.substr(0, 40));
        const std::size_t first_line = program.input.find('\n') + 1;
        for (const std::size_t offset : {std::size_t{0}, std::size_t{5}, first_line, program.input.size()}) {
            const std::string rest = write_file("rest", program.input.substr(offset));
            for (const std::vector<std::string> &inputs :
                 {std::vector<std::string>{}, {"-"}, {"-", "-"}, {"-", other, "-"}}) {
                std::string named;
                for (const std::string &input : inputs) {
                    named += " " + (input == other ? std::string("other") : input);
                }
                SCOPED_TRACE(std::string(program.name) + named + ", " + std::to_string(offset) + " bytes read before");
                std::vector<std::string> args = program.options;
                args.insert(args.end(), inputs.begin(), inputs.end());
                const RunOptions input = file_in(file, static_cast<std::int64_t>(offset));
                expect_as_one_thread(program.path, args, {"1", "7", "64", "1000000"}, input);

                // The rest, once, as one thread gives it named as a file
                // of its own, and the file left at its end.
                std::vector<std::string> once = program.options;
                once.emplace_back(rest);
                if (inputs.size() == 3) {
                    once.push_back(other);
                }
                const RunResult expected = run_program(program.path, once);
                for (const char *threads : {"-T1", "-T3"}) {
                    std::vector<std::string> many = {threads, "---piece-size=7"};
                    many.insert(many.end(), args.begin(), args.end());
                    const RunResult got = run_program(program.path, many, input);
                    EXPECT_TRUE(got.out == expected.out) << threads << ": not the rest, once";
                    EXPECT_EQ(got.status, expected.status) << threads;
                    EXPECT_EQ(got.input_offset, static_cast<std::int64_t>(program.input.size()))
                        << threads << ": standard input not left at its end";
                }
            }
        }
    }
}

TEST_F(ThreadsCli, EncodingIsOneThreadsAtEveryPieceEdge)
{
    std::string text;
    for (const std::string &line : mixed_texts()) {
        text += line + "\n";
    }
    struct Case {
        const char *name;
        std::string input;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        {"lines", text, {}},
        {"a last line without its end", text + "end", {}},
        {"NUL-terminated", text + std::string(3, '\0') + "end", {"-z"}},
        {"empty lines", std::string(30, '\n'), {}},
        {"NULs", std::string(30, '\0'), {}},
    };
    for (const Way &way : ways) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const std::string file = write_file("input", c.input);
            std::vector<std::string> args = {"--seed=" + std::to_string(seed)};
            args.insert(args.end(), c.options.begin(), c.options.end());
            expect_as_one_thread_from(way, encoder, args, every_piece_up_to(40), c.input, file);
        }
    }
}

// The encoder counts a job's bytes that are not delimiters in runs of 255,
// whose count of delimiters fits a byte: runs of delimiters longer than
// that, which a count in a byte would wrap on, wherever the pieces cut
// them.  (A run of 600 holds a whole run of 256 however it is cut.)
TEST_F(ThreadsCli, EncodingRunsOfDelimitersLongerThanAByteCounts)
{
    struct Case {
        const char *name;
        std::string input;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        {"300 LF between bytes", "ab" + std::string(300, '\n') + "cd\n", {}},
        {"600 LF between bytes", "ab" + std::string(600, '\n') + "cd", {}},
        {"300 NUL between bytes, -z", "ab" + std::string(300, '\0') + "cd", {"-z"}},
        {"600 NUL between bytes, -z", "ab" + std::string(600, '\0') + "cd" + std::string(1, '\0'), {"-z"}},
        {"runs of 255, 256 and 511",
         "x" + std::string(255, '\n') + "y" + std::string(256, '\n') + "z" + std::string(511, '\n') + "w",
         {}},
    };
    const std::vector<std::string> pieces = {"200", "255", "256", "257", "300", "302", "303", "304", "512", "1000000"};
    for (const Way &way : ways) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const std::string file = write_file("input", c.input);
            std::vector<std::string> args = {"--seed=" + std::to_string(seed)};
            args.insert(args.end(), c.options.begin(), c.options.end());
            expect_as_one_thread_from(way, encoder, args, pieces, c.input, file);
        }
    }
}

// The draws run on from file to file, and a file that cannot be read is
// named between the value lines of those around it.
TEST_F(ThreadsCli, EncodingFilesAndStandardInputInTurn)
{
    const std::string first = write_file("first", repeated("first line\n", 40) + "no end");
    const std::string second = write_file("second", random_text(5000, 3));
    const std::string input = write_file("stdin", repeated("standard input\n", 40));
    expect_as_one_thread(encoder, {"--seed=7", first, folder + "/missing", "-", second, first},
                         {"1", "13", "4096", "100000"}, file_in(input));
}

// The default piece size, on input larger than many pieces: the same bytes
// as one thread.
TEST_F(ThreadsCli, LargeInputsComeOutAsFromOneThread)
{
    const std::string bytes = random_text(std::size_t{1} << 20U, 77);
    const std::string raw = write_file("raw", bytes);
    const RunResult one = run_program(encoder, {"-T1", "--seed=3", raw});
    ASSERT_EQ(one.status, 0);
    const std::string value_text = write_file("value_text", one.out);
    for (const char *threads : {"-T2", "-T0"}) {
        SCOPED_TRACE(threads);
        const RunResult encoded_many = run_program(encoder, {threads, "--seed=3", raw});
        EXPECT_TRUE(encoded_many.out == one.out) << "the encoding differs";
        const RunResult decoded = run_program(decoder, {threads, value_text});
        EXPECT_TRUE(decoded.out == bytes) << "the decoding differs";
        EXPECT_EQ(decoded.status, 0);
    }
}

// A failing output stops every thread: the one message, the status, and
// no deadlock, wherever in the pieces the write fails.
TEST_F(ThreadsCli, FailedWritesStopEveryThread)
{
    const std::string decode_input = write_file("value_text", repeated(encoded({random_text(3000, 5)}), 400));
    const std::string encode_input = write_file("text", random_text(std::size_t{1} << 20U, 6));
    struct Program {
        const char *name;
        const std::string &path;
        const std::string &input;
    };
    for (const Program program :
         {Program{"primepairs-decode", decoder, decode_input}, Program{"primepairs-encode", encoder, encode_input}}) {
        for (const OutputFailure &c : output_failures) {
            for (const char *piece : {"---piece-size=1000", "---piece-size=100000"}) {
                SCOPED_TRACE(std::string(program.name) + ", " + c.name + ", " + piece);
                RunOptions options;
                options.out = c.out;
                options.ignore_sigpipe = true;
                const RunResult run = run_program(program.path, {"-T3", piece, program.input}, options);
                EXPECT_EQ(run.err, std::string(program.name) + ": write error: " + std::strerror(c.error) + "\n");
                EXPECT_EQ(run.status, 1);
            }
        }
    }
}

// Standard input a pipe whose writer has given some input and waits, so
// that the program drains its jobs before it waits for more, and whose
// output's reader is gone, SIGPIPE ignored: the write error ends it, said
// once, while the input is still open, however many threads and wherever
// the pieces end.
TEST_F(ThreadsCli, AReaderGoneWhileDrainingEndsTheRun)
{
    struct Program {
        const char *name;
        const std::string &path;
        std::vector<std::string> options;
        std::string input;
    };
    std::string text;
    for (std::uint32_t i = 0; i < 400; ++i) {
        text += random_text(i % 37, i) + "\n";
    }
    const Program programs[] = {{"primepairs-decode", decoder, {}, repeated(encoded({"one", "two", ""}), 400)},
                                {"primepairs-encode", encoder, {"--seed=3"}, text}};
    for (const Program &program : programs) {
        for (const char *threads : {"-T1", "-T2", "-T3", "-T8"}) {
            for (const char *piece : {"---piece-size=7", "---piece-size=100", "---piece-size=4096"}) {
                SCOPED_TRACE(std::string(program.name) + " " + threads + " " + piece);
                std::vector<std::string> args = {threads, piece};
                args.insert(args.end(), program.options.begin(), program.options.end());
                RunOptions options = pipe_in(program.input);
                options.input_left_open = true;
                options.timeout_seconds = 30;
                options.out = Stdout::reader_gone;
                options.ignore_sigpipe = true;
                const RunResult run = run_program(program.path, args, options);
                EXPECT_FALSE(run.timed_out) << "the program waited for input after its output failed";
                EXPECT_EQ(run.err, std::string(program.name) + ": write error: " + std::strerror(EPIPE) + "\n");
                EXPECT_EQ(run.status, 1);
            }
        }
    }
}

// A file that cannot be read past a byte five bytes into one of its lines:
// with threads as with one, the one message, the read error's, and the
// status; standard output may stop at an earlier line with threads, which
// read in larger pieces, but holds whole good lines alone, in order, none
// from the line the error is in on.  The next input is read whole.
TEST_F(ThreadsCli, AReadErrorInsideALine)
{
    if (under_sanitizer) {
        GTEST_SKIP() << "the sanitizer's runtime must come first; nothing can be preloaded before it";
    }
    std::vector<std::string> texts;
    for (std::uint32_t i = 0; i < 60; ++i) {
        texts.push_back(random_text(i % 23 + 1, i + 50));
    }
    // Some lines longer than the smaller pieces and the room past them.
    texts[20] = random_text(500, 1);
    texts[40] = random_text(5000, 2);
    const std::string lines = encoded(texts);
    const std::string file = write_file("lines", lines);
    const std::string next = write_file("next", encoded({"next", "input"}));
    const std::string next_decoded = "next\ninput\n";
    for (const std::size_t bad_line : {std::size_t{0}, std::size_t{9}, std::size_t{40}, std::size_t{59}}) {
        // Where the line starts, and the texts of the lines before it.
        std::size_t start = 0;
        std::vector<std::string> before;
        for (std::size_t i = 0; i < bad_line; ++i) {
            start = lines.find('\n', start) + 1;
            before.push_back(texts[i] + "\n");
        }
        RunOptions options;
        options.timeout_seconds = 60;
        options.environment = {"LD_PRELOAD=" FAIL_READ_LIBRARY, "FAIL_READ_FILE=" + file,
                               "FAIL_READ_AT=" + std::to_string(start + 5)};
        const std::string message = "primepairs-decode: " + file + ": " + std::strerror(EIO) + "\n";
        for (const char *threads : {"-T1", "-T2", "-T3", "-T8"}) {
            for (const char *piece :
                 {"---piece-size=7", "---piece-size=64", "---piece-size=1000", "---piece-size=1000000"}) {
                SCOPED_TRACE("line " + std::to_string(bad_line) + " " + threads + " " + piece);
                const RunResult run = run_program(decoder, {threads, piece, file, next}, options);
                EXPECT_FALSE(run.timed_out);
                EXPECT_EQ(run.err, message);
                EXPECT_EQ(run.status, 1);
                // Whole lines of those before the bad one, from the first,
                // then the next input.
                std::string written;
                std::size_t whole = 0;
                while (whole < before.size() &&
                       run.out.compare(written.size(), before[whole].size(), before[whole]) == 0) {
                    written += before[whole++];
                }
                EXPECT_TRUE(run.out == written + next_decoded)
                    << "not whole lines before the bad one, then the next input: " << whole << " lines of "
                    << before.size() << " matched";
                if (std::strcmp(threads, "-T1") == 0) {
                    EXPECT_EQ(whole, before.size()) << "one thread left out lines before the error";
                }
            }
        }
    }
}

// Input that trickles in is answered line by line, threads or not, with
// pieces smaller than a line or larger than all of it.
TEST_F(ThreadsCli, AnswersEachLineAsItArrives)
{
    struct Program {
        const char *name;
        std::string path;
        std::vector<std::string> options;
        std::string input;
        std::string output;
    };
    const std::vector<std::string> texts = {"first", "second"};
    const std::vector<Program> programs = {
        {"primepairs-decode", decoder, {}, encoded(texts), "first\nsecond\n"},
        {"primepairs-encode", encoder, {"--seed=" + std::to_string(seed)}, "first\nsecond\n", encoded(texts)},
    };
    for (const Program &program : programs) {
        for (const char *piece : {"---piece-size=3", "---piece-size=100000"}) {
            SCOPED_TRACE(std::string(program.name) + ", " + piece);
            std::vector<std::string> args = {"-T2", piece};
            args.insert(args.end(), program.options.begin(), program.options.end());
            Child child(program.path, args);
            const std::string first_in = program.input.substr(0, program.input.find('\n') + 1);
            const std::string first_out = program.output.substr(0, program.output.find('\n') + 1);
            child.write(first_in);
            EXPECT_EQ(child.read_until(first_out, 10), first_out);
            child.write(program.input.substr(first_in.size()));
            EXPECT_EQ(child.read_until(program.output, 10), program.output);
            child.close_input();
            EXPECT_EQ(child.wait(), 0);
        }
    }
}

// The threads asked for run, one a processor at most: once a piece has
// come in, the program waiting for the rest has them all.
// The threads a running program has, as /proc counts them.
unsigned task_count(int pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    unsigned count = 0;
    if (DIR *dir = opendir(tasks.c_str()); dir != nullptr) {
        while (const dirent *entry = readdir(dir)) {
            count += entry->d_name[0] != '.' ? 1U : 0U;
        }
        closedir(dir);
    }
    return count;
}

TEST_F(ThreadsCli, TheThreadsAskedForRun)
{
    if (under_sanitizer || !std::string(PRIMEPAIRS_EMULATOR).empty()) {
        GTEST_SKIP() << "a sanitizer's runtime, or an emulator, runs threads of its own in the program";
    }
    const auto processors = static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN));
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const auto usable = std::min(processors, static_cast<unsigned>(CPU_COUNT(&allowed)));
    for (const unsigned asked : {2U, 3U}) {
        for (const std::string &program : {decoder, encoder}) {
            SCOPED_TRACE(program + " -T" + std::to_string(asked));
            std::vector<std::string> args = {"-T" + std::to_string(asked), "---piece-size=100"};
            if (program == encoder) {
                args.push_back("--seed=" + std::to_string(seed));
            }
            Child child(program, args);
            const std::vector<std::string> lines(60, "ab");
            child.write(program == decoder ? encoded(lines) : repeated("ab\n", 60));
            const std::string output = program == decoder ? repeated("ab\n", 60) : encoded(lines);
            EXPECT_EQ(child.read_until(output, 10), output);
            EXPECT_EQ(task_count(child.pid()), std::min(asked, usable));
            child.close_input();
            EXPECT_EQ(child.wait(), 0);
        }
    }
}

// Where there is no room for the threads asked for, fewer run, and the
// output, messages and status are one thread's: pieces of 64 MiB cannot be
// had for two threads' jobs under a limit one thread runs in.
TEST_F(ThreadsCli, WhereMemoryIsShortFewerThreadsRun)
{
    if (under_sanitizer || !std::string(PRIMEPAIRS_EMULATOR).empty()) {
        GTEST_SKIP() << "a sanitizer's runtime, or an emulator, holds address space of its own";
    }
    const std::vector<std::string> lines(40, "Hello, world");
    for (const std::string &program : {decoder, encoder}) {
        SCOPED_TRACE(program);
        const std::string input = program == decoder ? encoded(lines) : repeated("Hello, world\n", 40);
        const std::string output = program == decoder ? repeated("Hello, world\n", 40) : encoded(lines);
        const std::string seeded = program == encoder ? " --seed=" + std::to_string(seed) : "";
        const auto limited = [&](unsigned kib, const std::string &args) {
            std::string command = "ulimit -v " + std::to_string(kib) + " && exec ";
            command += program;
            command += seeded;
            command += " ";
            command += args;
            return command;
        };
        unsigned kib = 8192;
        RunOptions in;
        in.input_text = input;
        while (kib < 262144 && run_program("/bin/sh", {"-c", limited(kib, "-T1")}, in).out != output) {
            kib *= 2;
        }
        const std::string fewer = limited(kib, "-T2 ---piece-size=67108864");
        Child child("/bin/sh", {"-c", fewer});
        child.write(input);
        EXPECT_EQ(child.read_until(output, 10), output);
        EXPECT_EQ(task_count(child.pid()), 1U);
        child.close_input();
        EXPECT_EQ(child.wait(), 0);
        const RunResult whole = run_program("/bin/sh", {"-c", fewer}, in);
        EXPECT_EQ(whole.out, output);
        EXPECT_EQ(whole.err, "");
        EXPECT_EQ(whole.status, 0);
    }
}

TEST_F(ThreadsCli, TheThreadsOption)
{
    const std::string input = write_file("input", encoded({"Hi"}));
    struct Case {
        std::vector<std::string> args;
        const char *err; // {} for the program's name
        int status;
    };
    const std::vector<Case> cases = {
        {{"-T", "2", input}, "", 0},
        {{"-T0", input}, "", 0},
        {{"--threads=256", input}, "", 0},
        {{"--threads", "3", input}, "", 0},
        {{"-zT2", input}, "", 0},
        {{"-T"}, "{}: option requires an argument -- 'T'\nTry '{} --help' for more information.\n", 2},
        {{"--threads"}, "{}: option '--threads' requires an argument\nTry '{} --help' for more information.\n", 2},
        {{"-T257", input},
         "{}: invalid number of threads: '257' (a number from 0 to 256)\nTry '{} --help' for more information.\n",
         2},
        {{"--threads=-1", input},
         "{}: invalid number of threads: '-1' (a number from 0 to 256)\nTry '{} --help' for more information.\n",
         2},
        {{"--threads=", input},
         "{}: invalid number of threads: '' (a number from 0 to 256)\nTry '{} --help' for more information.\n",
         2},
        {{"---piece-size=0", input}, "{}: invalid piece size: '0'\nTry '{} --help' for more information.\n", 2},
    };
    for (const std::string &program : {decoder, encoder}) {
        const std::string name = program == decoder ? "primepairs-decode" : "primepairs-encode";
        for (const Case &c : cases) {
            SCOPED_TRACE(name + " " + c.args.front());
            const RunResult run = run_program(program, c.args);
            std::string err = c.err;
            for (std::size_t at = err.find("{}"); at != std::string::npos; at = err.find("{}", at)) {
                err.replace(at, 2, name);
            }
            EXPECT_EQ(run.err, err);
            EXPECT_EQ(run.status, c.status);
        }
    }
}

} // namespace
