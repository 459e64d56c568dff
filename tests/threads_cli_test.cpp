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

#include <algorithm>
#include <cerrno>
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

Outcome run_both(const std::string &program, const std::vector<std::string> &args, const std::string &input_file)
{
    RunOptions options;
    options.input_file = input_file;
    Outcome outcome;
    outcome.apart = run_program(program, args, options);
    options.merge_error = true;
    outcome.merged = run_program(program, args, options);
    return outcome;
}

// Holds two threads at each piece size, and three and eight threads at the
// first, the last and a middle one, to one thread's run of the same
// arguments.
void expect_as_one_thread(const std::string &program, const std::vector<std::string> &args,
                          const std::vector<std::string> &pieces, const std::string &input_file = "")
{
    std::vector<std::string> one = {"-T1"};
    one.insert(one.end(), args.begin(), args.end());
    const Outcome expected = run_both(program, one, input_file);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const bool few = i == 0 || i == pieces.size() / 2 || i + 1 == pieces.size();
        for (const char *threads : {"-T2", "-T3", "-T8"}) {
            if (!few && std::strcmp(threads, "-T2") != 0) {
                continue;
            }
            SCOPED_TRACE(std::string(threads) + " ---piece-size=" + pieces[i]);
            std::vector<std::string> many = {threads, "---piece-size=" + pieces[i]};
            many.insert(many.end(), args.begin(), args.end());
            const Outcome got = run_both(program, many, input_file);
            EXPECT_TRUE(got.apart.out == expected.apart.out) << "standard output differs";
            EXPECT_EQ(got.apart.err, expected.apart.err);
            EXPECT_EQ(got.apart.status, expected.apart.status);
            EXPECT_TRUE(got.merged.out == expected.merged.out) << "the two streams on one pipe differ";
        }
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write_file("input", c.input);
        std::vector<std::string> args = c.options;
        args.push_back(file);
        expect_as_one_thread(decoder, args, every_piece_up_to(60));
    }
}

// A line longer than a piece goes through the main thread's decoder, held
// no more than one thread holds it; what is around it goes in pieces.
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
        {"good, then a refused line", long_line + "\n72 144\n"},
        {"good and last, without LF", lines + long_line},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write_file("input", c.input);
        expect_as_one_thread(decoder, {file}, {"100", "4096", "65536", "1000000"});
    }
}

TEST_F(ThreadsCli, DecodingFilesAndStandardInputInTurn)
{
    const std::string first = write_file("first", repeated(encoded({"first", "x"}), 30) + "72 144\n");
    const std::string second = write_file("second", encoded({"second"}) + "2 3");
    const std::string input = write_file("stdin", "x\n" + repeated(encoded({"third"}), 30));
    expect_as_one_thread(decoder, {first, folder + "/missing", "-", second, folder, first}, {"1", "7", "64", "100000"},
                         input);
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write_file("input", c.input);
        std::vector<std::string> args = {"--seed=" + std::to_string(seed)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(file);
        expect_as_one_thread(encoder, args, every_piece_up_to(40));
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
                         {"1", "13", "4096", "100000"}, input);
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
