// Reading value lines from a stream: what is decoded, what is refused and
// how, wherever the reads happen to split the input.
#include "cli.h"
#include "reader.h"
#include "reference.h"
#include "transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace {

// Input text goes through decode_stream on temporary files, and what it wrote, what it reported
// and the result it returned are gathered in one value for the tests to compare. Good lines come
// from the library's own encoder under a fixed seed, bad ones are written out by hand or made by
// changing a digit. The later tests slide a line across the end of a read, and hand the reader
// streams that fail.
struct Decoded {
    std::string out;
    std::string err;
    DecodeResult result;
};

// The stream has just been written to, so it must be rewound before it is read: that flushes what
// is pending, allows the switch from writing to reading, and starts at the first byte. Bytes are
// appended by count, so a NUL in the output is kept.
std::string read_all(std::FILE *file)
{
    std::string data;
    std::rewind(file);
    char chunk[65536];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        data.append(chunk, got);
    }
    return data;
}

// Runs the reader over input, named "in", through real streams.
Decoded decode(const std::string &input)
{
    // Messages start with the program's name, and message() expects this one.
    set_program_name("primepairs-decode");
    Decoded decoded;
    std::FILE *in = std::tmpfile();
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded
    // here and the check below returns early.
    EXPECT_TRUE(in != nullptr && out != nullptr && err != nullptr);
    if (in == nullptr || out == nullptr || err == nullptr) {
        return decoded;
    }
    (void)std::fwrite(input.data(), 1, input.size(), in);
    // Without this the reader would start at the end of what was just written and find no input.
    std::rewind(in);
    decoded.result = decode_stream(in, "in", out, err);
    decoded.out = read_all(out);
    decoded.err = read_all(err);
    (void)std::fclose(in);
    (void)std::fclose(out);
    (void)std::fclose(err);
    return decoded;
}

// The value line primepairs prints for text, less its newline.
std::string encode(const std::string &text, unsigned seed = 1)
{
    // The seed fixes which primes are drawn, so a failing line can be made again. The text is
    // passed as a C string, so it must hold no NUL: what follows one would be lost.
    std::srand(seed);
    std::int32_t count = 0;
    std::int32_t *values = Tr4NsF0rm(text.c_str(), &count);
    std::string line = reference_line(values, count);
    // The array belongs to the caller, and is released only once the line has been built from it.
    std::free(values);
    line.pop_back();
    return line;
}

std::string message(std::size_t line, const std::string &what)
{
    return "primepairs-decode: in:" + std::to_string(line) + ": " + what + "\n";
}

TEST(Reader, DecodesGoodLines)
{
    struct Case {
        const char *name;
        std::string input;
        std::string out;
        std::uint64_t lines;
    };
    const std::string hi = encode("Hi");
    // A pair is one byte times two different primes: 144 216 is 72 * 2 and 72 * 3, so 'H'. Bytes
    // are signed, so -46 -69 is -23 * 2 and -23 * 3, which comes out as 0xE9. A last line without
    // its LF still counts and gets one in the output, even when it is only blanks, but empty input
    // has no line at all.
    const std::vector<Case> cases = {
        {"no input", "", "", 0},
        {"one line", hi + "\n", "Hi\n", 1},
        {"no final LF", hi, "Hi\n", 1},
        {"CR LF", hi + "\r\n", "Hi\n", 1},
        {"CR LF, the LF missing at the end", hi + "\r", "Hi\n", 1},
        {"empty line", "\n", "\n", 1},
        {"blank line is the empty text", " \t \r\n", "\n", 1},
        {"last line blank, no LF", "\n  ", "\n\n", 2},
        {"tabs and runs of spaces", "\t 144\t\t216   \t", "H\n", 1},
        {"leading zeros", "0000000000000144 000216", "H\n", 1},
        {"negative numbers", "-46 -69 -115 -161", "\xE9\xE9\n", 1},
        {"byte -128", "-256 -3712", "\x80\n", 1},
        {"several lines", hi + "\n\n" + encode("there") + "\r\n" + encode("!"), "Hi\n\nthere\n!\n", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = decode(c.input);
        EXPECT_EQ(decoded.out, c.out);
        EXPECT_EQ(decoded.err, "");
        EXPECT_EQ(decoded.result.lines, c.lines);
        EXPECT_EQ(decoded.result.refused, 0U);
        EXPECT_EQ(decoded.result.fault, StreamFault::none);
    }
}

TEST(Reader, RoundTripsEveryByte)
{
    std::string text;
    // Starts at 1 because encode() takes a C string, which a zero byte would end.
    for (int round = 0; round < 4; ++round) {
        for (int b = 1; b <= 255; ++b) {
            text += static_cast<char>(b);
        }
    }
    // Long enough that numbers and pairs fall across read boundaries.
    while (text.size() < 3 * read_chunk_size / 4) {
        // A byte takes at least four characters in the line, two numbers of a digit or more and
        // their separators, so text of three quarters of a chunk gives a line about three chunks
        // long or longer.
        text += text;
    }
    for (const unsigned seed : {1U, 99U}) {
        const Decoded decoded = decode(encode(text, seed) + "\n");
        // Compared inside EXPECT_TRUE, so a failure prints the seed and not two very long strings.
        EXPECT_TRUE(decoded.out == text + "\n") << "seed " << seed;
        EXPECT_EQ(decoded.err, "");
    }
}

// True when (a, b) is a byte times two different table primes; worked out
// apart from the decoder.
bool is_good_pair(long a, long b)
{
    // For a good pair the greatest common divisor is the byte's magnitude, since two different
    // primes share no factor: 144 and 216 give 72, then 2 and 3. Equal numbers need no test of
    // their own: 72 72 gives quotients of 1, which is not in the table.
    const std::set<long> table(primes, primes + 10);
    // Zero is turned away first, so the divisions below never divide by zero.
    if (a == 0 || b == 0 || (a < 0) != (b < 0)) {
        return false;
    }
    const long factor = std::gcd(a, b);
    // std::gcd is never negative, so the sign both numbers share is put back to reach bytes below
    // zero.
    const long byte = a < 0 ? -factor : factor;
    return byte >= -128 && byte <= 127 && table.count(a / byte) == 1 && table.count(b / byte) == 1;
}

// A long line with one digit changed so that its pair is refused; names
// the pair in *pair_number (counted from 1).
std::string long_line_with_a_digit_changed(std::size_t &pair_number)
{
    std::string text(3000, 'x');
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The letters run from 65 to 114, all positive, so no number starts with a minus sign and
        // the character changed below is always a digit.
        text[i] = static_cast<char>('A' + i % 50);
    }
    std::string line = encode(text, 5);
    std::vector<long> numbers;
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < line.size();) {
        starts.push_back(at);
        std::size_t end = 0;
        numbers.push_back(std::stol(line.substr(at), &end));
        // end is how many characters stol used; one more skips the space. After the last number
        // this passes the line's end and stops the loop.
        at += end + 1;
    }
    // Goes back from the last pair, so the fault lies as deep in the line as possible. i is the
    // index of a pair's first number: of 6000 numbers the first tried is 5998, which is pair 3000.
    // The loop stops before the first pair.
    for (std::size_t i = numbers.size() / 2 * 2 - 2; i > 0; i -= 2) {
        for (char digit = '1'; digit <= '9'; ++digit) {
            std::string changed = line;
            if (changed[starts[i]] == digit) {
                continue;
            }
            changed[starts[i]] = digit;
            // A changed digit can still give a good pair, so the change is kept only when the
            // separate check refuses it.
            if (!is_good_pair(std::stol(changed.substr(starts[i])), numbers[i + 1])) {
                pair_number = i / 2 + 1;
                return changed;
            }
        }
    }
    // No change was refused: pair_number is left as it was, which the caller detects by having set
    // it to 0.
    return line;
}

TEST(Reader, RefusesBadLinesAndGoesOn)
{
    struct Case {
        const char *name;
        std::string line;
        std::string what;
    };
    std::size_t changed_pair = 0;
    const std::string changed_line = long_line_with_a_digit_changed(changed_pair);
    // Columns and pairs count from 1. The wrap-around case is 2^32 + 1656: cut to 32 bits it would
    // read 1656 792, which is 72 * 23 and 72 * 11, a good pair for 'H'. The NUL case gives its
    // length, 11, because the string would otherwise end at the NUL.
    std::vector<Case> cases = {
        {"lone number", "144", "odd count of numbers (1): 144 has no pair"},
        {"odd count", "144 216 735", "odd count of numbers (3): 735 has no pair"},
        {"letters", "144 216 abc", "column 9: unexpected character 'a'"},
        {"letter inside a number", "144 2x16", "column 6: unexpected character 'x'"},
        {"NUL byte", std::string("144 216 \0 5", 11), "column 9: unexpected byte 0x00"},
        {"high byte", "144 \xE9", "column 5: unexpected byte 0xE9"},
        {"plus sign", "+144 216", "column 1: unexpected character '+'"},
        {"comma", "144,216", "column 4: unexpected character ','"},
        {"minus alone", "144 - 216", "column 5: '-' not followed by a digit"},
        {"minus at the end", "144 216 -", "column 9: '-' not followed by a digit"},
        {"two minus signs", "--144 -216", "column 1: '-' not followed by a digit"},
        {"minus inside a number", "144-216", "column 4: unexpected character '-'"},
        {"CR not before LF", "144\r216", "column 4: unexpected byte 0x0D"},
        {"two CRs", "144 216\r\r", "column 8: unexpected byte 0x0D"},
        {"wrap-around", "4294968952 792", "column 1: number out of range: 4294968952"},
        {"one past INT32_MAX", "2147483648 2", "column 1: number out of range: 2147483648"},
        {"one below INT32_MIN", "2 -2147483649", "column 3: number out of range: -2147483649"},
        {"a number of many digits", "144 123456789012345678901234567890",
         "column 5: number out of range: 14 digits or more"},
        {"INT32_MIN", "-2147483648 -2147483648",
         "pair 1 (-2147483648 -2147483648): common factor -2147483648 is not a byte value (-128 to 127)"},
        {"INT32_MIN and a prime", "-2147483648 -2",
         "pair 1 (-2147483648 -2): -2147483648 / -2 = 1073741824 is not a prime of the table"},
        {"zero", "144 216 0 5", "pair 2 (0 5): a number is zero"},
        {"minus zero", "-0 -5", "pair 1 (0 -5): a number is zero"},
        {"mixed signs", "-72 144", "pair 1 (-72 144): the numbers differ in sign"},
        {"byte 128", "256 384", "pair 1 (256 384): common factor 128 is not a byte value (-128 to 127)"},
        {"byte 144", "288 432", "pair 1 (288 432): common factor 144 is not a byte value (-128 to 127)"},
        {"quotient of 1", "72 144", "pair 1 (72 144): 72 / 72 = 1 is not a prime of the table"},
        {"equal numbers", "72 72", "pair 1 (72 72): 72 / 72 = 1 is not a prime of the table"},
        {"quotient outside the table", "62 6", "pair 1 (62 6): 62 / 2 = 31 is not a prime of the table"},
        {"second quotient outside the table", "-6 -62", "pair 1 (-6 -62): -62 / -2 = 31 is not a prime of the table"},
    };
    ASSERT_NE(changed_pair, 0U);
    // The altered numbers are not known here, so the expected text stops at the opening bracket;
    // that last character tells the loop below to compare only the start.
    cases.push_back({"one digit changed in a long line", changed_line, "pair " + std::to_string(changed_pair) + " ("});

    const std::string before = encode("before");
    const std::string after = encode("after");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string input = before;
        // The bad line sits between two good ones, so the test sees both that it leaves nothing in
        // the output, not even an empty line, and that decoding picks up again after it.
        input.append("\n").append(c.line).append("\n").append(after).append("\n");
        const Decoded decoded = decode(input);
        EXPECT_EQ(decoded.out, "before\nafter\n");
        if (c.what.back() == '(') {
            // Only the start is known: the pair's numbers follow.
            const std::string start = "primepairs-decode: in:2: " + c.what;
            EXPECT_EQ(decoded.err.rfind(start, 0), 0U) << decoded.err;
            // Only the start was compared, so this makes sure that a single message was written.
            EXPECT_EQ(std::count(decoded.err.begin(), decoded.err.end(), '\n'), 1) << decoded.err;
        } else {
            EXPECT_EQ(decoded.err, message(2, c.what));
        }
        // A refused line still counts as a line read.
        EXPECT_EQ(decoded.result.lines, 3U);
        EXPECT_EQ(decoded.result.refused, 1U);
        EXPECT_EQ(decoded.result.fault, StreamFault::none);
    }
}

TEST(Reader, RefusesTheLastLineWithoutItsLF)
{
    // The end of input has to settle a number still being read, here a lone minus sign, just as a
    // LF would.
    const Decoded decoded = decode("144 216\n144 216 -");
    EXPECT_EQ(decoded.out, "H\n");
    EXPECT_EQ(decoded.err, message(2, "column 9: '-' not followed by a digit"));
    EXPECT_EQ(decoded.result.refused, 1U);
}

// Each line is read the same wherever a read ends inside it: numbers, signs
// and CR LF split across two reads, the column counted on.
TEST(Reader, SameVerdictWhereverAReadEnds)
{
    struct Case {
        std::string line;
        std::string out;
        std::string what; // "{}" stands for the column of the fault in the line
        std::size_t column;
    };
    // Several of these would pass or change their message if a read's end were taken for a
    // number's end: 144 2163 cut after 216 would start with a good pair. Leading zeros do not
    // count towards the digit limit and are left out of the message, while the column stays that
    // of the number's first character, its sign included.
    const std::vector<Case> cases = {
        {"144 216 144 216\r", "HH\n", "", 0},
        {"0000000000000144 -0 5", "", "pair 1 (144 0): a number is zero", 0},
        {"144 216 -2147483648 -2147483648", "",
         "pair 2 (-2147483648 -2147483648): common factor -2147483648 is not a byte value (-128 to 127)", 0},
        {"144 2163", "", "pair 1 (144 2163): 144 / 3 = 48 is not a prime of the table", 0},
        {"144 216 735", "", "odd count of numbers (3): 735 has no pair", 0},
        {"144 216x", "", "column {}: unexpected character 'x'", 8},
        {"144 21-6", "", "column {}: unexpected character '-'", 7},
        {"144 216 4294968952 792", "", "column {}: number out of range: 4294968952", 9},
        {"144 -0000000002147483649 2", "", "column {}: number out of range: -2147483649", 5},
        {"144 99999999999999999999999 2", "", "column {}: number out of range: 14 digits or more", 5},
        {"144 216 - 5", "", "column {}: '-' not followed by a digit", 9},
        {"144 216\r 5", "", "column {}: unexpected byte 0x0D", 8},
    };
    for (const Case &c : cases) {
        // The padding moves the line a byte at a time over the end of the first chunk: at the
        // smallest, line and LF end one byte short of it; at the largest, the line starts one byte
        // after it. So the boundary falls once at each place within the line.
        for (std::size_t pad = read_chunk_size - c.line.size() - 2; pad <= read_chunk_size + 1; ++pad) {
            SCOPED_TRACE(c.line + ", padded by " + std::to_string(pad));
            const Decoded decoded = decode(std::string(pad, ' ') + c.line + "\n");
            std::string what = c.what;
            if (const std::size_t at = what.find("{}"); at != std::string::npos) {
                // Padding shifts columns but not pair numbers: a fault in column 8 of the line is
                // reported at pad + 8.
                what.replace(at, 2, std::to_string(pad + c.column));
            }
            ASSERT_EQ(decoded.out, c.out);
            ASSERT_EQ(decoded.err, what.empty() ? "" : message(1, what));
        }
    }
}

TEST(Reader, ReportsReadAndWriteFaults)
{
    set_program_name("primepairs-decode");
    // A directory opens for reading but cannot be read.
    std::FILE *directory = std::fopen(".", "rb");
    std::FILE *sink = std::tmpfile();
    ASSERT_TRUE(directory != nullptr && sink != nullptr);
    // The one sink takes both output and messages, as only the returned fault and errno are
    // checked.
    const DecodeResult unreadable = decode_stream(directory, ".", sink, sink);
    EXPECT_EQ(unreadable.fault, StreamFault::read);
    EXPECT_EQ(unreadable.error, EISDIR);
    (void)std::fclose(directory);

    std::FILE *full = std::fopen("/dev/full", "w");
    std::FILE *in = std::tmpfile();
    if (full == nullptr) {
        GTEST_SKIP() << "no /dev/full here";
    }
    ASSERT_NE(in, nullptr);
    // Unbuffered, so that a write meets the full device at once and not at a later flush. setvbuf
    // has to come before any other use of the stream.
    ASSERT_EQ(std::setvbuf(full, nullptr, _IONBF, 0), 0);
    (void)std::fputs("144 216\n144 216\n", in);
    std::rewind(in);
    const DecodeResult unwritable = decode_stream(in, "in", full, sink);
    EXPECT_EQ(unwritable.fault, StreamFault::write);
    EXPECT_EQ(unwritable.error, ENOSPC);
    // Two good lines were waiting, and neither may be counted once the output has failed.
    EXPECT_EQ(unwritable.lines, 0U) << "reading went on after the write failed";
    (void)std::fclose(full);
    (void)std::fclose(in);
    (void)std::fclose(sink);
}

} // namespace
