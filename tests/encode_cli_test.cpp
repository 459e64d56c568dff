// primepairs-encode as its users see it: files and standard input encoded
// line by line and read back by primepairs-decode, its seed, its refusals,
// its options, and outputs that fail.
#include "process.h"
#include "reference.h"
#include "scratch.h"
#include "texts.h"

#include <primepairs/transform.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Runs the built programs on small inputs and compares output, messages and exit status with what
// is expected. Tests of content go through round_trip, which gives the encoder no seed of its own:
// whatever numbers come out, the decoder must bring the same bytes back. Tests of the numbers
// themselves fix the seed and compare with value_lines, or with what primepairs prints. Inputs
// that hold NULs are built with an explicit length, since a plain literal would end at the first
// NUL.
const std::string encoder = PRIMEPAIRS_ENCODE_PROGRAM;
const std::string decoder = PRIMEPAIRS_DECODE_PROGRAM;
const std::string primepairs = PRIMEPAIRS_PROGRAM;

// Holds the encode-then-decode step shared by the tests. The result returned is the decoder's; the
// encoder's own status and messages are checked inside, so a caller sees only what came back.
class EncodeCli : public ScratchFolder {
  protected:
    // Runs the encoder on the files, then the decoder on what it wrote.
    RunResult round_trip(const std::vector<std::string> &args, const std::string &standard_input = "")
    {
        RunOptions options;
        // Empty text means that no input file is set, so a test that names "-" has to pass some
        // text.
        if (!standard_input.empty()) {
            options.input_file = write_file("standard input", standard_input);
        }
        const RunResult encoded = run_program(encoder, args, options);
        // EXPECT rather than ASSERT: the function returns a value, which ASSERT does not allow, so
        // the decoder runs even after a failed encoding.
        EXPECT_EQ(encoded.status, 0) << encoded.err;
        EXPECT_EQ(encoded.err, "");
        RunOptions decode_options;
        decode_options.input_file = write_file("encoded", encoded.out);
        std::vector<std::string> decode_args;
        // The decoder must end lines with the same byte as the encoder split them at. Only a "-z"
        // in first place is noticed, so callers put it there.
        if (!args.empty() && args[0] == "-z") {
            decode_args.emplace_back("-z");
        }
        return run_program(decoder, decode_args, decode_options);
    }
};

// The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would never
// end. LF is among the bytes, so the result is not a single line.
std::string every_byte()
{
    std::string bytes;
    for (int b = 0; b <= 255; ++b) {
        bytes += static_cast<char>(b);
    }
    return bytes;
}

// Reproducible bytes of every value, NUL and LF included.
std::string random_bytes(std::size_t length, std::uint32_t state)
{
    std::string bytes(length, '\0');
    for (char &byte : bytes) {
        // Unsigned arithmetic wraps modulo 2^32, which keeps the sequence the same everywhere. The
        // top byte is taken because the low bits of such a generator repeat after few steps. From
        // state 3 the next state is 1018897798, whose top byte is 60.
        state = state * 1664525U + 1013904223U;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

TEST_F(EncodeCli, EveryFileComesBackExactly)
{
    // Forty rounds of 256 bytes make 10240 bytes with an LF in each round; with the newline added
    // below, that is 41 lines, most of them 255 bytes long.
    std::string binary;
    for (int round = 0; round < 40; ++round) {
        binary += every_byte();
    }
    struct Case {
        const char *name;
        std::string content;
    };
    const std::vector<Case> cases = {
        {"text lines", "Hello\nworld\n"},
        {"every byte value, NUL too", binary + "\n"},
        {"CR LF", "one\r\ntwo\r\n"},
        {"no final LF", "one\ntwo"},
        {"a CR at the very end", "one\r"},
        {"only newlines", "\n\n\n"},
        {"NULs only", std::string(1000, '\0')},
        {"random bytes with NULs, no final LF", random_bytes(200000, 3)},
        {"a line longer than any buffer", random_text(300000, 4) + "\nshort\n"},
        {"empty", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult back = round_trip({write_file("input", c.content)});
        // Compared inside EXPECT_TRUE so that a failure does not print hundreds of thousands of
        // bytes, as EXPECT_EQ would.
        EXPECT_TRUE(back.out == c.content) << "the file did not come back";
        EXPECT_EQ(back.err, "");
        EXPECT_EQ(back.status, 0);
    }
}

TEST_F(EncodeCli, FilesAreOneStreamAsCatJoinsThem)
{
    const std::string first = write_file("first", "one\ntwo");
    const std::string second = write_file("second", "\nfour\n");
    // The LF that starts the second file comes after a finished line, so it gives an empty line
    // rather than ending "two".
    const RunResult back = round_trip({first, "-", second, "-"}, "from standard input\n");
    // A file without its final newline runs on into the next; a later "-"
    // finds standard input at its end, as cat does.
    EXPECT_EQ(back.out, "one\ntwofrom standard input\n\nfour\n");
    EXPECT_EQ(back.status, 0);
}

TEST_F(EncodeCli, ZeroTerminatedListsComeBack)
{
    // The two lists differ only in the final NUL, 33 bytes against 34, and each must come back as
    // it was. The LF inside an item is plain data here, and the two NULs in a row enclose an empty
    // item.
    for (const std::string &list : {std::string("a file\0with a\nnewline\0\0-dash\0last", 33),
                                    std::string("a file\0with a\nnewline\0\0-dash\0last\0", 34)}) {
        const RunResult back = round_trip({"-z", write_file("list", list)});
        EXPECT_EQ(back.out, list);
        EXPECT_EQ(back.status, 0);
    }
}

TEST_F(EncodeCli, TheSeedsDrawsRunOnAcrossLinesAndFiles)
{
    // The first file ends its last line, so the LF opening the second one is an empty line of its
    // own. Restarting the draws at a file or a line would change the numbers from there on.
    const std::string first = write_file("first", "Hi\n\xE9t\xE9\n");
    const std::string second = write_file("second", "\nlast");
    for (const unsigned seed : {0U, 1U, 1765650000U, 4294967295U}) {
        SCOPED_TRACE(seed);
        const RunResult run = run_program(encoder, {"--seed=" + std::to_string(seed), first, second});
        // The last argument is true here, where "last" has no LF after it, and is left out below,
        // where the input ends with one.
        EXPECT_EQ(run.out, value_lines({"Hi", "\xE9t\xE9", "", "last"}, seed, true));
        EXPECT_EQ(run.status, 0);
    }
    // The seed as a word of its own, where the loop above joins it with "=".
    const RunResult separate = run_program(encoder, {"--seed", "42", first});
    EXPECT_EQ(separate.out, value_lines({"Hi", "\xE9t\xE9"}, 42));
}

TEST_F(EncodeCli, ASeedGivesWhatPrimepairsPrintsInThatSecond)
{
    const std::string text = "Hello, world \xC3\xA9";
    const std::string file = write_file("text", text + "\n");
    // The printed line depends on the second in which primepairs ran. That second is known only
    // when the clock reads the same before and after the run, so a run across a change is tried
    // again, up to five times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(nullptr);
        const RunResult printed = run_program(primepairs, {text});
        const std::time_t after = std::time(nullptr);
        if (before != after) {
            continue; // the clock turned over: which second is not known
        }
        const RunResult encoded = run_program(encoder, {"--seed=" + std::to_string(before), file});
        EXPECT_EQ(encoded.out, printed.out);
        const RunResult clock = run_program(encoder, {file});
        // The clock is read once more because this run came later: only if the second is still the
        // same must the two outputs agree.
        if (std::time(nullptr) == before) {
            EXPECT_EQ(clock.out, printed.out) << "without --seed, the clock's second is the seed";
        }
        return;
    }
    GTEST_SKIP() << "the clock kept turning over between runs";
}

TEST_F(EncodeCli, ANulIsZeroTimesItsPrimes)
{
    // The draws for a NUL are made as for any other byte: what follows it
    // gets the primes it would get anywhere.
    const std::string lines = std::string("good\nbad\0line\n\0\nlast\n", 21);
    const RunResult run = run_program(encoder, {"--seed=3", write_file("lines", lines)});
    EXPECT_EQ(run.out, value_lines({"good", std::string("bad\0line", 8), std::string(1, '\0'), "last"}, 3));
    // Checked apart from the reference: the NUL's two products are both 0, and the leading space
    // belongs to the field before them.
    EXPECT_NE(run.out.find(" 0 0 "), std::string::npos);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST_F(EncodeCli, Options)
{
    const std::string dash_file = write_file("-x", "dash\n");
    const std::string try_help = "Try 'primepairs-encode --help' for more information.\n";
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"help", {"--help"}, 0, "Usage: primepairs-encode [OPTION]... [FILE]...\n", ""},
        {"version", {"--version"}, 0, "primepairs-encode " PRIMEPAIRS_VERSION "\n", ""},
        {"-- ends the options", {"--seed=1", "--", dash_file}, 0, value_lines({"dash"}, 1), ""},
        {"unknown option", {"--bogus"}, 2, "", "primepairs-encode: unrecognized option '--bogus'\n" + try_help},
        {"unknown short option", {"-x"}, 2, "", "primepairs-encode: invalid option -- 'x'\n" + try_help},
        {"no seed", {"--seed"}, 2, "", "primepairs-encode: option '--seed' requires an argument\n" + try_help},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = run_program(encoder, c.args);
        EXPECT_EQ(run.status, c.status);
        // Only the start is compared, as the expected text for --help is just its first line.
        EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
        EXPECT_EQ(run.err, c.err);
    }
    // Signs, leading spaces and an empty string are refused, although strtoul would take a sign or
    // a space. 4294967296 is one past the largest seed, and the last value is too long even for 64
    // bits.
    for (const char *seed : {"", "x", "-1", "+1", "1e3", " 1", "4294967296", "99999999999999999999999"}) {
        SCOPED_TRACE(seed);
        const RunResult run = run_program(encoder, {std::string("--seed=") + seed});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string("primepairs-encode: invalid seed: '") + seed +
                               "' (a number from 0 to 4294967295)\n" + try_help);
    }
}

} // namespace
