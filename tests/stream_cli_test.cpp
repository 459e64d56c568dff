// What the three programs do alike, as their users see it: one table of
// cases, each run for every program.
#include "process.h"
#include "scratch.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <algorithm>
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
