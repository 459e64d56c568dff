// What the three programs do alike, as their users see it: one table of
// cases, each run for every program.
#include "process.h"
#include "reference.h"
#include "scratch.h"
#include "texts.h"

#include <primepairs/transform.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Program {
    const char *name;
    std::string path;
    // Arguments and standard input that make more output than a pipe of
    // 1 MiB holds.
    std::vector<std::string> args;
    std::string input;
};

class StreamCli : public ScratchFolder {};

std::string text_lines(const std::vector<std::string> &texts)
{
    std::string out;
    for (const std::string &text : texts) {
        out += text + "\n";
    }
    return out;
}

// One of the two stream programs, with what it reads for some lines of
// text, and what it writes for them.
struct StreamProgram {
    const char *name;
    std::string path;
    std::vector<std::string> options;
    std::string (*input)(const std::vector<std::string> &texts);
    std::string (*output)(const std::vector<std::string> &texts);
};

constexpr unsigned seed = 9;

const std::vector<StreamProgram> &stream_programs()
{
    static const std::vector<StreamProgram> programs = {
        {"primepairs-decode",
         PRIMEPAIRS_DECODE_PROGRAM,
         {},
         [](const std::vector<std::string> &texts) { return value_lines(texts, seed); },
         text_lines},
        {"primepairs-encode",
         PRIMEPAIRS_ENCODE_PROGRAM,
         {"--seed=" + std::to_string(seed)},
         text_lines,
         [](const std::vector<std::string> &texts) { return value_lines(texts, seed); }},
    };
    return programs;
}

TEST_F(StreamCli, UnreadableFilesAreNamedAndSkipped)
{
    for (const StreamProgram &program : stream_programs()) {
        SCOPED_TRACE(program.name);
        const std::string good = write_file("good", program.input({"good"}));
        const std::string missing = folder + "/missing";
        std::vector<std::string> args = program.options;
        args.insert(args.end(), {missing, folder, good});
        const RunResult run = run_program(program.path, args);
        EXPECT_EQ(run.out, program.output({"good"}));
        EXPECT_EQ(run.err, std::string(program.name) + ": " + missing + ": " + std::strerror(ENOENT) + "\n" +
                               program.name + ": " + folder + ": " + std::strerror(EISDIR) + "\n");
        EXPECT_EQ(run.status, 1);
    }
}

// A message longer than a line's buffer is said whole, in one line, the
// reason kept: missing files whose names are 978 bytes long (folders of
// 96 bytes each, as a name's parts are at most 255), one of them holding a
// byte that is quoted, and a line refused in a file of such a name.
TEST_F(StreamCli, AMessageLongerThanTheBufferIsSaidWhole)
{
    std::string name = folder;
    while (name.size() + 97 < 978) {
        name += "/" + std::string(96, 'd');
    }
    name += "/" + std::string(978 - name.size() - 1, 'x');
    ASSERT_EQ(name.size(), 978U);
    std::string quoted = name;
    quoted.back() = '\n';
    std::string shown_quoted = "'";
    shown_quoted += quoted.substr(0, 977);
    shown_quoted += "'$'\\n'";
    for (const StreamProgram &program : stream_programs()) {
        SCOPED_TRACE(program.name);
        std::vector<std::string> args = program.options;
        args.insert(args.end(), {name, quoted});
        const RunResult run = run_program(program.path, args);
        EXPECT_EQ(run.out, "");
        std::string expected;
        for (const std::string *shown : {&name, &shown_quoted}) {
            expected += program.name;
            expected += ": ";
            expected += *shown;
            expected += ": ";
            expected += std::strerror(ENOENT);
            expected += '\n';
        }
        EXPECT_EQ(run.err, expected);
        EXPECT_EQ(run.status, 1);
    }
    // The folders made, a line refused in a file among them.
    std::vector<std::string> folders;
    for (std::size_t at = folder.size() + 1; at < name.rfind('/'); at = name.find('/', at) + 1) {
        folders.push_back(name.substr(0, name.find('/', at)));
        ASSERT_EQ(::mkdir(folders.back().c_str(), 0700), 0) << folders.back();
    }
    {
        std::ofstream(name, std::ios::binary) << "72 144\n";
    }
    const RunResult run = run_program(PRIMEPAIRS_DECODE_PROGRAM, {name});
    (void)std::remove(name.c_str());
    while (!folders.empty()) {
        (void)::rmdir(folders.back().c_str());
        folders.pop_back();
    }
    EXPECT_EQ(run.err, "primepairs-decode: " + name + ":1: pair 1 (72 144): 72 / 72 = 1 is not a prime of the table\n");
    EXPECT_EQ(run.status, 1);
}

// Reading the file that standard output appends to would never end: it is
// refused as cat refuses it, named or as standard input, and the other
// inputs are still done.  An empty one cannot grow, and is read.
TEST_F(StreamCli, AnInputThatIsTheOutputFileIsRefused)
{
    struct Case {
        const char *name;
        bool through_stdin;
        bool empty;
    };
    const Case cases[] = {
        {"named", false, false},
        {"standard input", true, false},
        {"named, empty", false, true},
        {"standard input, empty", true, true},
    };
    for (const StreamProgram &program : stream_programs()) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(program.name) + ", " + c.name);
            const std::string before = c.empty ? "" : program.input({"before"});
            const std::string self = write_file("self", before);
            const std::string other = write_file("other", program.input({"other"}));
            std::vector<std::string> args = program.options;
            args.insert(args.end(), {c.through_stdin ? "-" : self, other});
            RunOptions options;
            options.out = Stdout::append;
            options.output_file = self;
            options.input_file = c.through_stdin ? self : "";
            const RunResult run = run_program(program.path, args, options);
            const std::string shown = c.through_stdin ? "-" : self;
            EXPECT_EQ(run.err,
                      c.empty ? "" : std::string(program.name) + ": " + shown + ": input file is output file\n");
            EXPECT_EQ(run.status, c.empty ? 0 : 1);
            EXPECT_EQ(read_file(self), before + program.output({"other"}));
        }
    }
}

// A refused input is closed: named more times than a process may hold
// files open, it is refused each time, never "Too many open files".
TEST_F(StreamCli, ARefusedInputIsClosed)
{
    for (const StreamProgram &program : stream_programs()) {
        SCOPED_TRACE(program.name);
        const std::string self = write_file("self", program.input({"self"}));
        std::vector<std::string> args = program.options;
        args.insert(args.end(), 150, self);
        RunOptions options;
        options.out = Stdout::append;
        options.output_file = self;
        // The child may hold 64 files open, as it inherits the limit.
        rlimit limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        rlimit lowered = limit;
        lowered.rlim_cur = 64;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        const RunResult run = run_program(program.path, args, options);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
        std::string expected;
        for (int i = 0; i < 150; ++i) {
            expected += std::string(program.name) + ": " + self + ": input file is output file\n";
        }
        EXPECT_TRUE(run.err == expected) << run.err.substr(run.err.rfind(':'));
        EXPECT_EQ(run.status, 1);
    }
}

// A file of the same name as the output is only refused where the output
// is that file: /dev/null read while writing /dev/null is just empty.
TEST_F(StreamCli, AnInputLikeAnOutputThatIsNoFileIsRead)
{
    for (const StreamProgram &program : stream_programs()) {
        SCOPED_TRACE(program.name);
        std::vector<std::string> args = program.options;
        args.emplace_back("/dev/null");
        RunOptions options;
        options.out = Stdout::append;
        options.output_file = "/dev/null";
        const RunResult run = run_program(program.path, args, options);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

TEST_F(StreamCli, FailedWritesReportAndFail)
{
    for (const StreamProgram &program : stream_programs()) {
        SCOPED_TRACE(program.name);
        // A short line, and lines longer than any buffer.
        const std::string text = random_text(longest_argument, 5);
        std::string no_lf = text;
        std::replace(no_lf.begin(), no_lf.end(), '\n', ' ');
        expect_write_errors(program.path, program.name, {program.input({"Hi"}), program.input({no_lf, no_lf})});
    }
}

// With standard output closed, a named input must not take its number and
// be taken for the output: the write error is all there is to say.
TEST_F(StreamCli, AClosedStandardOutputIsAWriteErrorWithNamedInputsToo)
{
    for (const StreamProgram &program : stream_programs()) {
        SCOPED_TRACE(program.name);
        std::vector<std::string> args = program.options;
        args.push_back(write_file("input", program.input({"Hi"})));
        RunOptions options;
        options.out = Stdout::closed;
        const RunResult run = run_program(program.path, args, options);
        EXPECT_EQ(run.err, std::string(program.name) + ": write error: " + std::strerror(EBADF) + "\n");
        EXPECT_EQ(run.status, 1);
    }
}

TEST_F(StreamCli, AnswersEachLineAsItArrives)
{
    // Each line is answered while the writer holds the pipe open and
    // waits; on a descriptor left non-blocking too.  A program that waited
    // for a block, or for the end, would still be waiting after ten seconds.
    for (const StreamProgram &program : stream_programs()) {
        for (const bool nonblocking : {false, true}) {
            SCOPED_TRACE(std::string(program.name) + (nonblocking ? ", non-blocking input" : ", blocking input"));
            Child child(program.path, program.options, nonblocking);
            const std::string both = program.input({"first", "second"});
            const std::string first_in = both.substr(0, both.find('\n') + 1);
            const std::string out = program.output({"first", "second"});
            const std::string first_out = out.substr(0, out.find('\n') + 1);
            child.write(first_in);
            EXPECT_EQ(child.read_until(first_out, 10), first_out);
            child.write(both.substr(first_in.size()));
            EXPECT_EQ(child.read_until(out, 10), out);
            child.close_input();
            EXPECT_EQ(child.wait(), 0);
        }
    }
}

std::string repeated(const std::string &s, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += s;
    }
    return all;
}

TEST_F(StreamCli, ANonBlockingStandardOutputIsWaitedFor)
{
    const std::string text = random_text(longest_argument, 31);
    const RunResult line = run_program(PRIMEPAIRS_PROGRAM, {text});
    const std::vector<Program> programs = {
        {"primepairs", PRIMEPAIRS_PROGRAM, {text}, ""},
        {"primepairs-encode", PRIMEPAIRS_ENCODE_PROGRAM, {"--seed=5"}, text + text + text},
        {"primepairs-decode", PRIMEPAIRS_DECODE_PROGRAM, {}, repeated(line.out, 20)},
    };
    for (const Program &program : programs) {
        SCOPED_TRACE(program.name);
        RunOptions options;
        options.input_file = write_file("input", program.input);
        const RunResult plain = run_program(program.path, program.args, options);
        ASSERT_EQ(plain.status, 0);
        ASSERT_GT(plain.out.size(), std::size_t{1} << 20U) << "too little output to fill a pipe";
        options.out = Stdout::nonblocking;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const RunResult run = run_program(program.path, program.args, options);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.status, 0);
            if (program.path != PRIMEPAIRS_PROGRAM) {
                EXPECT_TRUE(run.out == plain.out) << "the output differs";
            } else {
                // The clock seeds it: the line's numbers, not their digits, are known.
                EXPECT_EQ(std::count(run.out.begin(), run.out.end(), ' '), 2 * static_cast<long>(text.size()));
                EXPECT_EQ(run.out.back(), '\n');
            }
        }
    }
}

} // namespace
