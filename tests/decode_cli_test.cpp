// primepairs-decode as its users see it: fed by the real encoder, given
// files, standard input and options, and faced with outputs that fail.
#include "process.h"
#include "scratch.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string encoder = PRIMEPAIRS_PROGRAM;
const std::string decoder = PRIMEPAIRS_DECODE_PROGRAM;

class DecodeCli : public ScratchFolder {};

// The most of a line's text the decoder holds back before writing it.
constexpr std::size_t held = std::size_t{64} * 1024;

std::string encoded(const std::string &text)
{
    const RunResult run = run_program(encoder, {text});
    EXPECT_EQ(run.status, 0);
    return run.out;
}

// A failed encoder leaves no line to take the LF from: that is a failure,
// not an empty line.
std::string value_line_without_lf(const std::string &text)
{
    std::string line = encoded(text);
    if (line.empty() || line.back() != '\n') {
        ADD_FAILURE() << "no value line for \"" << text << "\"";
        return line;
    }
    line.pop_back();
    return line;
}

TEST_F(DecodeCli, RoundTripsTheEncodersLines)
{
    std::string every_byte;
    for (int b = 1; b <= 255; ++b) {
        every_byte += static_cast<char>(b);
    }
    struct Case {
        const char *name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"empty text", ""},
        {"every byte value", every_byte},
        {"UTF-8", "gr\xC3\xBC\xC3\x9F dich, \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x98\x80"},
        {"control bytes", "\x01\t\r\x1B[0m\x7F\x0B\x0C"},
        {"longest argument", random_text(longest_argument, 17)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.input_file = write_file("line", encoded(c.text));
        const RunResult run = run_program(decoder, {}, options);
        EXPECT_TRUE(run.out == c.text + "\n") << "the text did not come back";
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

TEST_F(DecodeCli, ReadsFilesAndStandardInputInOrder)
{
    const std::string crlf = value_line_without_lf("second") + "\r\n";
    const std::string unterminated = value_line_without_lf("last");
    const std::string first = write_file("first", encoded("first") + "\n" + crlf);
    const std::string last = write_file("last", encoded("middle") + unterminated);
    RunOptions options;
    options.input_file = write_file("stdin", encoded("from standard input"));
    const RunResult run = run_program(decoder, {first, "-", last}, options);
    // A value line without its LF, the last of its input, gives its text without one.
    EXPECT_EQ(run.out, "first\n\nsecond\nfrom standard input\nmiddle\nlast");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST_F(DecodeCli, NamesTheFileAndLineOfARefusedLine)
{
    const std::string bad = write_file("bad", encoded("ok") + "144 216 0 5\n" + encoded("on"));
    const std::string good = write_file("good", encoded("good"));
    const RunResult run = run_program(decoder, {bad, good});
    EXPECT_EQ(run.out, "ok\non\ngood\n");
    EXPECT_EQ(run.err, "primepairs-decode: " + bad + ":2: pair 2 (0 5): a number is zero\n");
    EXPECT_EQ(run.status, 1);
}

TEST_F(DecodeCli, Options)
{
    const std::string dash_file = write_file("-x", encoded("dash"));
    const std::string try_help = "Try 'primepairs-decode --help' for more information.\n";
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string out_start;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"help", {"--help"}, 0, "Usage: primepairs-decode [OPTION]... [FILE]...\n", ""},
        {"help after a file", {dash_file, "--help"}, 0, "Usage: primepairs-decode", ""},
        {"version", {"--version"}, 0, "primepairs-decode " PRIMEPAIRS_VERSION "\n", ""},
        {"unknown long option", {"--bogus"}, 2, "", "primepairs-decode: unrecognized option '--bogus'\n" + try_help},
        {"unknown short option", {"-x"}, 2, "", "primepairs-decode: invalid option -- 'x'\n" + try_help},
        {"unknown among short options", {"-zx"}, 2, "", "primepairs-decode: invalid option -- 'x'\n" + try_help},
        {"an argument where none is taken",
         {"--help=me"},
         2,
         "",
         "primepairs-decode: option '--help' doesn't allow an argument\n" + try_help},
        {"-- ends the options", {"--", dash_file}, 0, "dash\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = run_program(decoder, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out.rfind(c.out_start, 0), 0U) << run.out;
        EXPECT_EQ(run.err, c.err);
        if (c.status != 0) {
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST_F(DecodeCli, TextsAndMessagesKeepTheirOrderOnOnePipe)
{
    RunOptions options;
    options.merge_error = true;
    options.input_file = write_file("lines", "144 216\n0 5\n" + encoded("between") + "72 x\n144 216\n");
    const RunResult run = run_program(decoder, {}, options);
    EXPECT_EQ(run.out, "H\n"
                       "primepairs-decode: -:2: pair 1 (0 5): a number is zero\n"
                       "between\n"
                       "primepairs-decode: -:4: column 4: unexpected character 'x'\n"
                       "H\n");
    EXPECT_EQ(run.status, 1);
}

TEST_F(DecodeCli, FileNamesShowOnOneLine)
{
    struct Case {
        const char *name;
        std::string file;
        std::string shown; // {} stands for the folder and "/", or "/missing "
    };
    const std::vector<Case> cases = {
        {"newline", "bad\nname", "'{}bad'$'\\n''name'"},
        {"tab and a quote", "it's\t", "'{}it'\\''s'$'\\t'"},
        {"escape byte", "\x1B[31m", "'{}'$'\\033''[31m'"},
        {"UTF-8 stays as it is", "gr\xC3\xBC\xC3\x9F", "{}gr\xC3\xBC\xC3\x9F"},
        {"C1 control character U+0085",
         "a\xC2\x85"
         "b",
         "'{}a'$'\\302\\205''b'"},
        {"a byte that is not UTF-8",
         "a\xFF"
         "b",
         "'{}a'$'\\377''b'"},
        {"a UTF-8 sequence cut short", "a\xE4\xB8", "'{}a'$'\\344\\270'"},
    };
    const auto shown = [](std::string pattern, const std::string &prefix) {
        return pattern.replace(pattern.find("{}"), 2, prefix);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write_file(c.file, "0 5\n");
        const std::string missing = folder + "/missing " + c.file;
        const RunResult run = run_program(decoder, {path, missing});
        EXPECT_EQ(run.err, "primepairs-decode: " + shown(c.shown, folder + "/") +
                               ":1: pair 1 (0 5): a number is zero\n" + "primepairs-decode: " +
                               shown(c.shown, folder + "/missing ") + ": " + std::strerror(ENOENT) + "\n");
        EXPECT_EQ(run.status, 1);
    }
}

TEST_F(DecodeCli, ZeroTerminatedTexts)
{
    const std::string lines = write_file("lines", encoded("one\ttab") + encoded("") + encoded("two"));
    for (const char *option : {"-z", "--zero-terminated"}) {
        const RunResult run = run_program(decoder, {option, lines});
        EXPECT_EQ(run.out, std::string("one\ttab\0\0two\0", 13)) << option;
        EXPECT_EQ(run.status, 0);
    }
}

TEST_F(DecodeCli, AFailedCloseIsAReadError)
{
    if (under_sanitizer) {
        GTEST_SKIP() << "the sanitizer's runtime must come first; nothing can be preloaded before it";
    }
    const std::string good = write_file("good", encoded("good"));
    RunOptions options;
    options.environment = {"LD_PRELOAD=" FAIL_CLOSE_LIBRARY};
    const RunResult run = run_program(decoder, {good, good}, options);
    EXPECT_EQ(run.out, "good\ngood\n");
    const std::string error = "primepairs-decode: " + good + ": " + std::strerror(EIO) + "\n";
    EXPECT_EQ(run.err, error + error);
    EXPECT_EQ(run.status, 1);
}

// A file past 2 GiB is read to its end, by 32-bit builds too: its first
// line, a hole of 2 GiB of NULs, is refused at once and passed over, and
// the line after it, which starts past 2 GiB, is decoded.
TEST_F(DecodeCli, ReadsPast2GiB)
{
    const std::string path = write_file("sparse", "");
    const std::string tail = "\n" + encoded("past 2 GiB");
    const off_t hole = off_t{1} << 31;
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const ssize_t wrote = ::pwrite(fd, tail.data(), tail.size(), hole);
    ASSERT_EQ(::close(fd), 0);
    ASSERT_EQ(wrote, static_cast<ssize_t>(tail.size())) << std::strerror(errno);
    const RunResult run = run_program(decoder, {path});
    EXPECT_EQ(run.out, "past 2 GiB\n");
    EXPECT_EQ(run.err, "primepairs-decode: " + path + ":1: column 1: unexpected byte 0x00\n");
    EXPECT_EQ(run.status, 1);
}

TEST_F(DecodeCli, ALongLineNeedsNoMoreMemoryThanAShortOne)
{
    if (under_sanitizer) {
        GTEST_SKIP() << "the sanitizer's allocator must come first; it cannot be preloaded over";
    }
    // The second line's text is larger than any allocation the preloaded
    // allocator gives, which a decoder holding the whole line would need.
    const std::string piece = value_line_without_lf(random_text(longest_argument, 9));
    const std::string lines =
        write_file("lines", encoded("first") + piece + " " + piece + " " + piece + "\n" + encoded("third"));
    RunOptions options;
    options.environment = {"LD_PRELOAD=" FAIL_ALLOC_LIBRARY};
    const RunResult run = run_program(decoder, {lines}, options);
    const std::string text = random_text(longest_argument, 9);
    EXPECT_TRUE(run.out == "first\n" + text + text + text + "\nthird\n") << "the long line did not come back";
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// A line whose text outgrows what is held back is written as it is
// checked; one that turns out bad keeps what went out, ended so that the
// next text starts a line of its own, and the message says where and how much.
TEST_F(DecodeCli, ALongLineThatTurnsBadKeepsWhatWasWritten)
{
    const std::string text = random_text(held + 100, 21);
    const std::string line = value_line_without_lf(text);
    struct Case {
        const char *name;
        std::string tail;    // after the good pairs
        std::string what;    // the message's reason; {} stands for the column
        std::size_t written; // bytes of the text that went out
    };
    const std::vector<Case> cases = {
        {"a bad pair", "72 144", "column {}: pair 65637 (72 144): 72 / 72 = 1 is not a prime of the table", held},
        {"a number without its pair", "72", "column {}: odd count of numbers (131273): 72 has no pair", held},
        {"a letter", "x", "column {}: unexpected character 'x'", held},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = write_file("lines", line + c.tail + "\n" + encoded("next"));
        const RunResult run = run_program(decoder, {input});
        std::string what = c.what;
        what.replace(what.find("{}"), 2, std::to_string(line.size() + 1));
        EXPECT_TRUE(run.out == text.substr(0, c.written) + "\nnext\n") << "not what was checked, then the next line";
        std::string message = "primepairs-decode: ";
        message += input;
        message += ":1: ";
        message += what;
        message += "; ";
        message += std::to_string(c.written);
        message += " bytes of its text were written\n";
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(run.status, 1);
    }
}

// What a long line leaves, written or not, is its own: the refused line
// after it has its own column and reason, and no count of bytes written,
// and a newline of its own is not added.
TEST_F(DecodeCli, TheLineAfterALongOneIsJudgedOnItsOwn)
{
    const std::string text = random_text(held + 100, 22);
    const std::string line = value_line_without_lf(text);
    const std::string second_refusal = ":2: column 3: unexpected character 'x'\n";
    struct Case {
        const char *name;
        std::string first_line;
        std::string out;
        std::string first_refusal; // after the file's name, or none
    };
    const std::vector<Case> cases = {
        {"a good long line", line, text + "\n", ""},
        {"a long line refused after its text went out", line + " x", text.substr(0, held) + "\n",
         ":1: column " + std::to_string(line.size() + 2) + ": unexpected character 'x'; " + std::to_string(held) +
             " bytes of its text were written\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = write_file("lines", c.first_line + "\n2 x\n");
        const RunResult run = run_program(decoder, {input});
        EXPECT_TRUE(run.out == c.out) << "not the first line's text and one line end";
        const std::string prefix = "primepairs-decode: " + input;
        std::string err = c.first_refusal.empty() ? "" : prefix + c.first_refusal;
        err += prefix;
        err += second_refusal;
        EXPECT_EQ(run.err, err);
        EXPECT_EQ(run.status, 1);
    }
}

TEST_F(DecodeCli, WritesALongLineBeforeItsEndArrives)
{
    // The writer pauses inside a line longer than what is held back: what
    // is decoded of it is out before the rest comes.
    const std::string text = random_text(held + 1000, 23);
    const std::string line = value_line_without_lf(text);
    Child child(decoder, {});
    child.write(line);
    const std::string first_part = text.substr(0, held);
    EXPECT_TRUE(child.read_until(first_part, 10) == first_part) << "the line's start waited for its end";
    child.write("\n");
    EXPECT_TRUE(child.read_until(text + "\n", 10) == text + "\n");
    child.close_input();
    EXPECT_EQ(child.wait(), 0);
}

} // namespace
