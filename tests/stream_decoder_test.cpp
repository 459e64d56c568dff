// The stream decoder: what is decoded, what is refused and how, wherever
// the feeds happen to split the input.
#include "cpu_paths.h"
#include "decoding.h"
#include "reference.h"

#include <primepairs/decode.h>
#include <primepairs/transform.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Decodes input fed whole, one byte at a time and in random pieces; all
// three must make the same calls.
Decoded decode(const std::string &input, int stop_after = -1, const DecoderKind &kind = {})
{
    Decoded whole = decode_in_pieces(
        input, [&input] { return input.size() + 1; }, kind, stop_after);
    const Decoded bytes = decode_in_pieces(
        input, [] { return std::size_t{1}; }, kind, stop_after);
    std::mt19937 random(static_cast<std::uint32_t>(input.size()));
    const Decoded pieces = decode_in_pieces(
        input, [&random] { return std::size_t{1} + random() % 40; }, kind, stop_after);
    EXPECT_TRUE(whole == bytes) << "one byte at a time differs from whole";
    EXPECT_TRUE(whole == pieces) << "random pieces differ from whole";
    return whole;
}

// The value line primepairs prints for text, less its newline.
std::string encode(const std::string &text, unsigned seed = 1)
{
    std::srand(seed);
    std::int32_t count = 0;
    std::int32_t *values = Tr4NsF0rm(text.c_str(), &count);
    std::string line = reference_line(values, count);
    std::free(values);
    line.pop_back();
    return line;
}

std::string message(std::size_t line, const std::string &what)
{
    return "primepairs-decode: in:" + std::to_string(line) + ": " + what + "\n";
}

TEST(StreamDecoder, DecodesGoodLines)
{
    struct Case {
        const char *name;
        std::string input;
        std::string out;
        std::uint64_t lines;
    };
    const std::string hi = encode("Hi");
    // Short lines and runs of empty ones, far past the fast path's look-ahead,
    // which takes them one after another.
    std::string short_lines;
    std::string short_texts;
    for (int i = 0; i < 60; ++i) {
        const std::string text =
            i % 3 == 0 ? "" : std::string(static_cast<std::size_t>(i % 4), static_cast<char>('a' + i % 26));
        short_lines += (text.empty() ? "" : encode(text, static_cast<unsigned>(i))) + (i % 7 == 0 ? " \n\n\n" : "\n");
        short_texts += text + (i % 7 == 0 ? "\n\n\n" : "\n");
    }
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
        {"short and empty lines", short_lines, short_texts, 60 + 2 * 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = decode(c.input);
        EXPECT_EQ(decoded.out, c.out);
        EXPECT_EQ(decoded.err, "");
        EXPECT_EQ(decoded.lines, c.lines);
        EXPECT_EQ(decoded.refused, 0U);
        EXPECT_EQ(decoded.status, PRIMEPAIRS_FEED_OK);
    }
}

TEST(StreamDecoder, RoundTripsEveryByte)
{
    std::string text;
    for (int round = 0; round < 4; ++round) {
        for (int b = 1; b <= 255; ++b) {
            text += static_cast<char>(b);
        }
    }
    // Long enough that numbers and pairs fall across read boundaries.
    while (text.size() < std::size_t{48} * 1024) {
        text += text;
    }
    for (const unsigned seed : {1U, 99U}) {
        const Decoded decoded = decode(encode(text, seed) + "\n");
        EXPECT_TRUE(decoded.out == text + "\n") << "seed " << seed;
        EXPECT_EQ(decoded.err, "");
    }
}

// True when (a, b) is a byte times two different table primes; worked out
// apart from the decoder.
bool is_good_pair(long a, long b)
{
    const std::set<long> table(primes, primes + 10);
    if (a == 0 || b == 0 || (a < 0) != (b < 0)) {
        return false;
    }
    const long factor = std::gcd(a, b);
    const long byte = a < 0 ? -factor : factor;
    return byte >= -128 && byte <= 127 && table.count(a / byte) == 1 && table.count(b / byte) == 1;
}

// A long line with one digit changed so that its pair is refused; names
// the pair in *pair_number (counted from 1).
std::string long_line_with_a_digit_changed(std::size_t &pair_number)
{
    std::string text(3000, 'x');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>('A' + i % 50);
    }
    std::string line = encode(text, 5);
    std::vector<long> numbers;
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < line.size();) {
        starts.push_back(at);
        std::size_t end = 0;
        numbers.push_back(std::stol(line.substr(at), &end));
        at += end + 1;
    }
    for (std::size_t i = numbers.size() / 2 * 2 - 2; i > 0; i -= 2) {
        for (char digit = '1'; digit <= '9'; ++digit) {
            std::string changed = line;
            if (changed[starts[i]] == digit) {
                continue;
            }
            changed[starts[i]] = digit;
            if (!is_good_pair(std::stol(changed.substr(starts[i])), numbers[i + 1])) {
                pair_number = i / 2 + 1;
                return changed;
            }
        }
    }
    return line;
}

TEST(StreamDecoder, RefusesBadLinesAndGoesOn)
{
    struct Case {
        const char *name;
        std::string line;
        std::string what;
    };
    std::size_t changed_pair = 0;
    const std::string changed_line = long_line_with_a_digit_changed(changed_pair);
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
        {"a number of many digits", "144 123456789012345678901234567890", "column 5: number out of range: 30 digits"},
        {"the largest magnitude kept, said as written", "9999999999999 2",
         "column 1: number out of range: 9999999999999"},
        {"the fewest digits past what is kept", "10000000000000 2", "column 1: number out of range: 14 digits"},
        {"many digits, leading zeros and a minus counted as written", "2 -000012345678901234567",
         "column 3: number out of range: 21 digits"},
        {"INT32_MIN", "-2147483648 -2147483648",
         "pair 1 (-2147483648 -2147483648): common factor -2147483648 is not a byte value (-128 to 127)"},
        {"INT32_MIN and a prime", "-2147483648 -2",
         "pair 1 (-2147483648 -2): -2147483648 / -2 = 1073741824 is not a prime of the table"},
        {"zero", "144 216 0 5", "pair 2 (0 5): a number is zero"},
        {"minus zero", "-0 -5", "pair 1 (0 -5): a number is zero"},
        {"mixed signs", "-72 144", "pair 1 (-72 144): the numbers differ in sign"},
        {"byte 128", "256 384", "pair 1 (256 384): common factor 128 is not a byte value (-128 to 127)"},
        {"byte -128, a quotient no prime: the quotient is named, the byte is one", "-256 -3968",
         "pair 1 (-256 -3968): -3968 / -128 = 31 is not a prime of the table"},
        {"byte 144", "288 432", "pair 1 (288 432): common factor 144 is not a byte value (-128 to 127)"},
        {"quotient of 1", "72 144", "pair 1 (72 144): 72 / 72 = 1 is not a prime of the table"},
        {"equal numbers", "72 72", "pair 1 (72 72): 72 / 72 = 1 is not a prime of the table"},
        {"quotient outside the table", "62 6", "pair 1 (62 6): 62 / 2 = 31 is not a prime of the table"},
        {"second quotient outside the table", "-6 -62", "pair 1 (-6 -62): -62 / -2 = 31 is not a prime of the table"},
    };
    ASSERT_NE(changed_pair, 0U);
    cases.push_back({"one digit changed in a long line", changed_line, "pair " + std::to_string(changed_pair) + " ("});

    const std::string before = encode("before");
    const std::string after = encode("after");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string input = before;
        input.append("\n").append(c.line).append("\n").append(after).append("\n");
        const Decoded decoded = decode(input);
        EXPECT_EQ(decoded.out, "before\nafter\n");
        if (c.what.back() == '(') {
            // Only the start is known: the pair's numbers follow.
            const std::string start = "primepairs-decode: in:2: " + c.what;
            EXPECT_EQ(decoded.err.rfind(start, 0), 0U) << decoded.err;
            EXPECT_EQ(std::count(decoded.err.begin(), decoded.err.end(), '\n'), 1) << decoded.err;
        } else {
            EXPECT_EQ(decoded.err, message(2, c.what));
        }
        EXPECT_EQ(decoded.lines, 3U);
        EXPECT_EQ(decoded.refused, 1U);
        EXPECT_EQ(decoded.status, PRIMEPAIRS_FEED_OK);
    }
}

// A byte that no number, sign or blank has is named as itself when it is
// printable ASCII and by its value otherwise: the edges of each class, then
// every byte value, each refused alone with the lines around it decoded.
TEST(StreamDecoder, NamesEachByteThatNoLineMayHold)
{
    struct Case {
        unsigned char byte;
        const char *name;
    };
    const std::vector<Case> edges = {
        {0x00, "unexpected byte 0x00"},     {0x01, "unexpected byte 0x01"},     {0x0B, "unexpected byte 0x0B"},
        {0x0D, "unexpected byte 0x0D"},     {0x1F, "unexpected byte 0x1F"},     {0x21, "unexpected character '!'"},
        {0x2B, "unexpected character '+'"}, {0x2F, "unexpected character '/'"}, {0x3A, "unexpected character ':'"},
        {0x7E, "unexpected character '~'"}, {0x7F, "unexpected byte 0x7F"},     {0x80, "unexpected byte 0x80"},
        {0xC3, "unexpected byte 0xC3"},     {0xFF, "unexpected byte 0xFF"},
    };
    const std::string before = encode("before");
    const std::string after = encode("after");
    const auto verdict = [&](unsigned char byte) {
        return decode(before + "\n" + static_cast<char>(byte) + " 144 216\n" + after + "\n");
    };
    for (const Case &c : edges) {
        SCOPED_TRACE(static_cast<unsigned>(c.byte));
        const Decoded decoded = verdict(c.byte);
        EXPECT_EQ(decoded.out, "before\nafter\n");
        EXPECT_EQ(decoded.err, message(2, std::string("column 1: ") + c.name));
    }
    const std::string allowed = "0123456789- \t\n";
    for (unsigned b = 0; b <= 0xFF; ++b) {
        SCOPED_TRACE(b);
        const Decoded decoded = verdict(static_cast<unsigned char>(b));
        if (allowed.find(static_cast<char>(b)) != std::string::npos) {
            EXPECT_EQ(decoded.err.find("unexpected"), std::string::npos) << decoded.err;
            continue;
        }
        char name[64];
        if (b >= 0x21 && b <= 0x7E) {
            (void)std::snprintf(name, sizeof name, "unexpected character '%c'", static_cast<char>(b));
        } else {
            (void)std::snprintf(name, sizeof name, "unexpected byte 0x%02X", b);
        }
        EXPECT_EQ(decoded.err, message(2, std::string("column 1: ") + name));
        EXPECT_EQ(decoded.out, "before\nafter\n");
    }
}

TEST(StreamDecoder, RefusesTheLastLineWithoutItsLF)
{
    const Decoded decoded = decode("144 216\n144 216 -");
    EXPECT_EQ(decoded.out, "H\n");
    EXPECT_EQ(decoded.err, message(2, "column 9: '-' not followed by a digit"));
    EXPECT_EQ(decoded.refused, 1U);
}

// Each line is read the same wherever a read ends inside it: numbers, signs
// and CR LF split across two reads, the column counted on.
TEST(StreamDecoder, SameVerdictWhereverAReadEnds)
{
    struct Case {
        std::string line;
        std::string out;
        std::string what; // "{}" stands for the column of the fault in the line
        std::size_t column;
    };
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
        {"144 99999999999999999999999 2", "", "column {}: number out of range: 23 digits", 5},
        {"144 216 - 5", "", "column {}: '-' not followed by a digit", 9},
        {"144 216\r 5", "", "column {}: unexpected byte 0x0D", 8},
    };
    // Spaces before, and a good line after, so that the fast path's need of
    // bytes ahead falls in the line too.
    const std::size_t pad = 3;
    const std::string next_line = "144 216 144 216 144 216 144 216 144 216\n";
    for (const Case &c : cases) {
        const std::string input = std::string(pad, ' ') + c.line + "\n" + next_line;
        std::string what = c.what;
        if (const std::size_t at = what.find("{}"); at != std::string::npos) {
            what.replace(at, 2, std::to_string(pad + c.column));
        }
        for (std::size_t split = 0; split <= input.size(); ++split) {
            SCOPED_TRACE(c.line + ", the first read ending at " + std::to_string(split));
            std::vector<std::size_t> sizes = {split, input.size() - split};
            const Decoded decoded = decode_in_pieces(input, [&sizes] {
                const std::size_t size = sizes.front();
                sizes.erase(sizes.begin());
                return size;
            });
            ASSERT_EQ(decoded.out, c.out + "HHHHH\n");
            ASSERT_EQ(decoded.err, what.empty() ? "" : message(1, what));
        }
    }
}

TEST(StreamDecoder, StopsWhenACallbackSaysSo)
{
    const std::string input = "144 216\n0 5\n144 216\n144 216\n";
    struct Case {
        int stop_after;
        std::string out;
        std::uint64_t refused;
    };
    // The text of line 1 stops; the refusal of line 2 stops; line 3's text stops.
    for (const Case &c : std::vector<Case>{{0, "H\n", 0}, {1, "H\n", 1}, {2, "H\nH\n", 1}}) {
        SCOPED_TRACE("stop at call " + std::to_string(c.stop_after));
        const Decoded decoded = decode(input, c.stop_after);
        EXPECT_EQ(decoded.status, PRIMEPAIRS_FEED_STOPPED);
        EXPECT_EQ(decoded.out, c.out);
        EXPECT_EQ(decoded.refused, c.refused);
        EXPECT_EQ(decoded.lines, static_cast<std::uint64_t>(c.stop_after) + 1) << "calls went on after the stop";
    }
    // Runs of empty lines and of short lines, which go many at a time: a
    // stop at any of their calls is the last call, on every path.
    std::string runs = "\n\n\n144 216\n\n\n";
    for (int i = 0; i < 12; ++i) {
        runs += "144 216\n";
    }
    runs += "\n\n144 216\n144 216\n";
    const auto lines_of = [](const std::string &out, std::size_t count) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < count; ++i) {
            at = out.find('\n', at) + 1;
        }
        return out.substr(0, at);
    };
    const std::string all = decode(runs).out;
    std::vector<primepairs_detail::InstructionSet> paths = vector_paths();
    paths.push_back(primepairs_detail::InstructionSet::plain);
    for (const primepairs_detail::InstructionSet path : paths) {
        for (std::size_t stop_after = 0; stop_after < 22; ++stop_after) {
            SCOPED_TRACE("path " + std::string(path_name(path)) + ", stop at call " + std::to_string(stop_after));
            const Decoded decoded =
                decode(runs, static_cast<int>(stop_after), {true, PRIMEPAIRS_HOLD_ALL, '\n', false, path});
            EXPECT_EQ(decoded.status, PRIMEPAIRS_FEED_STOPPED);
            EXPECT_EQ(decoded.lines, stop_after + 1) << "calls went on after the stop";
            EXPECT_EQ(decoded.out, lines_of(all, stop_after + 1));
        }
    }
}

TEST(StreamDecoder, FinishStartsANewStream)
{
    Decoded d;
    d.stop_after = 0;
    primepairs_decoder *decoder = primepairs_decoder_new(record_text, record_refusal, &d);
    ASSERT_NE(decoder, nullptr);
    // Stopped, the decoder takes nothing more until finish.
    EXPECT_EQ(primepairs_decoder_feed(decoder, "144 216\n144 216\n", 16), PRIMEPAIRS_FEED_STOPPED);
    EXPECT_EQ(primepairs_decoder_feed(decoder, "144 216\n", 8), PRIMEPAIRS_FEED_STOPPED);
    EXPECT_EQ(primepairs_decoder_finish(decoder), PRIMEPAIRS_FEED_STOPPED);
    EXPECT_EQ(d.out, "H\n");
    // A new stream, whose last line is judged at its finish; then another,
    // whose lines count from 1 again.
    d.stop_after = -1;
    const std::string last_line = "144 216";
    const std::string two_lines = "0 5\n144 216";
    EXPECT_EQ(primepairs_decoder_feed(decoder, last_line.data(), last_line.size()), PRIMEPAIRS_FEED_OK);
    EXPECT_EQ(d.out, "H\n") << "a line without its LF was taken before the stream's end";
    EXPECT_EQ(primepairs_decoder_finish(decoder), PRIMEPAIRS_FEED_OK);
    EXPECT_EQ(primepairs_decoder_feed(decoder, two_lines.data(), two_lines.size()), PRIMEPAIRS_FEED_OK);
    EXPECT_EQ(primepairs_decoder_finish(decoder), PRIMEPAIRS_FEED_OK);
    EXPECT_EQ(d.out, "H\nH\nH\n");
    EXPECT_EQ(d.err, "primepairs-decode: in:1: pair 1 (0 5): a number is zero\n");
    primepairs_decoder_free(decoder);
    primepairs_decoder_free(nullptr);
}

TEST(StreamDecoder, DecodersKeepNothingInCommon)
{
    // Two streams fed in turns, a byte each, each half-way through a number
    // and a line when the other is fed.
    const std::string first = encode("first text") + "\n0 5\n" + encode("more");
    const std::string second = "-46 -69\n" + encode("second") + "\n72 x\n";
    Decoded a;
    Decoded b;
    primepairs_decoder *one = primepairs_decoder_new(record_text, record_refusal, &a);
    primepairs_decoder *two = primepairs_decoder_new(record_text, record_refusal, &b);
    ASSERT_TRUE(one != nullptr && two != nullptr);
    for (std::size_t i = 0; i < std::max(first.size(), second.size()); ++i) {
        if (i < first.size()) {
            ASSERT_EQ(primepairs_decoder_feed(one, &first[i], 1), PRIMEPAIRS_FEED_OK);
        }
        if (i < second.size()) {
            ASSERT_EQ(primepairs_decoder_feed(two, &second[i], 1), PRIMEPAIRS_FEED_OK);
        }
    }
    EXPECT_EQ(primepairs_decoder_finish(one), PRIMEPAIRS_FEED_OK);
    EXPECT_EQ(primepairs_decoder_finish(two), PRIMEPAIRS_FEED_OK);
    primepairs_decoder_free(one);
    primepairs_decoder_free(two);
    EXPECT_TRUE(a == decode(first));
    EXPECT_TRUE(b == decode(second));
    EXPECT_EQ(a.out, "first text\nmore\n");
    EXPECT_EQ(b.out, "\xE9\nsecond\n");
}

TEST(StreamDecoder, ZeroZeroIsTheByteZero)
{
    struct Case {
        const char *name;
        std::string input;
        std::string out;
    };
    std::string zeros;
    for (int i = 0; i < 100; ++i) {
        zeros += "0 0 ";
    }
    const std::vector<Case> cases = {
        {"alone", "0 0\n", std::string("\0\n", 2)},
        {"between bytes", "144 216 0 0 144 216\n", std::string("H\0H\n", 4)},
        {"with minus signs", "-0 -0\n", std::string("\0\n", 2)},
        {"with leading zeros", "000 00\n", std::string("\0\n", 2)},
        {"a run long enough for the fast path", zeros + "\n", std::string(100, '\0') + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = decode(c.input);
        EXPECT_EQ(decoded.out, c.out);
        EXPECT_EQ(decoded.err, "");
    }
}

TEST(StreamDecoder, PiecesTellWhetherALineEndedWithLF)
{
    struct Case {
        const char *name;
        std::string input;
        std::string out; // a newline only after the texts whose lines had LF
    };
    const std::vector<Case> cases = {
        {"no input", "", ""},
        {"LF", "144 216\n", "H\n"},
        {"no LF at the end", "144 216", "H"},
        {"CR LF", "144 216\r\n", "H\n"},
        {"a CR at the end, no LF", "144 216\r", "H"},
        {"an empty line", "\n", "\n"},
        {"a blank last line without LF", "144 216\n  ", "H\n"},
        {"two lines, the last without LF", "144 216\n144 216", "H\nH"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = decode(c.input, -1, {true, PRIMEPAIRS_HOLD_ALL});
        EXPECT_EQ(decoded.out, c.out);
        EXPECT_EQ(decoded.err, "");
        EXPECT_EQ(decoded.pieces, 0U);
    }
}

// A line's text is held up to the bound, then given in pieces of the bound;
// the line's end gives the rest.  Each length is tried at the bound's edges.
TEST(StreamDecoder, LongLinesComeInPiecesOfTheBound)
{
    for (const std::size_t hold : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64}}) {
        for (const std::size_t length :
             {std::size_t{0}, hold - 1, hold, hold + 1, 2 * hold, 2 * hold + 1, 3 * hold + 5}) {
            SCOPED_TRACE("bound " + std::to_string(hold) + ", text of " + std::to_string(length));
            std::string text(length, 'x');
            for (std::size_t i = 0; i < length; ++i) {
                text[i] = static_cast<char>(1 + i * 37 % 255);
            }
            const Decoded decoded = decode(encode(text) + "\n", -1, {true, hold});
            EXPECT_TRUE(decoded.out == text + "\n");
            EXPECT_EQ(decoded.pieces, length == 0 ? 0 : (length - 1) / hold);
            EXPECT_LE(decoded.longest_piece, hold);
            EXPECT_EQ(decoded.lines, 1U);
        }
    }
    // A bound of 0 is taken as 1.
    EXPECT_EQ(decode("144 216 144 216\n", -1, {true, 0}).out, "HH\n");
}

TEST(StreamDecoder, ALineRefusedAfterItsPiecesNamesTheColumn)
{
    // Ten bytes, then a fault: with a bound of 4, eight bytes went out.
    const std::string good = encode("abcdefghij") + " ";
    const std::string column = std::to_string(good.size() + 1);
    struct Case {
        const char *name;
        std::string tail;
        std::string what;
    };
    const std::vector<Case> cases = {
        {"a bad pair", "72 144", "column " + column + ": pair 11 (72 144): 72 / 72 = 1 is not a prime of the table"},
        {"a number without its pair", "72", "column " + column + ": odd count of numbers (21): 72 has no pair"},
        {"a letter", "x", "column " + column + ": unexpected character 'x'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = decode(good + c.tail + "\n144 216\n", -1, {true, 4});
        EXPECT_EQ(decoded.out, "abcdefghH\n");
        EXPECT_EQ(decoded.err, message(1, c.what));
        EXPECT_EQ(decoded.pieces, 2U);
    }
}

TEST(StreamDecoder, ResetDropsTheLineAndStartsANewStream)
{
    for (const DecoderKind &kind : {DecoderKind{}, DecoderKind{true, 3}}) {
        SCOPED_TRACE(kind.pieces ? "pieces" : "whole lines");
        Decoded d;
        d.stop_after = 0;
        primepairs_decoder *decoder = new_decoder(kind, d);
        ASSERT_NE(decoder, nullptr);
        // Stopped, then reset: the stop is cleared.
        EXPECT_EQ(primepairs_decoder_feed(decoder, "144 216\n", 8), PRIMEPAIRS_FEED_STOPPED);
        primepairs_decoder_reset(decoder);
        d.stop_after = -1;
        // A line in progress, its text held and a number half read, is dropped without a call.
        const std::string broken = "144 216 144 216 144 216 144 21";
        EXPECT_EQ(primepairs_decoder_feed(decoder, broken.data(), broken.size()), PRIMEPAIRS_FEED_OK);
        const std::uint64_t calls = d.lines;
        primepairs_decoder_reset(decoder);
        EXPECT_EQ(d.lines, calls) << "the dropped line was answered";
        const std::string next = "6 144\nx\n";
        EXPECT_EQ(primepairs_decoder_feed(decoder, next.data(), next.size()), PRIMEPAIRS_FEED_OK);
        EXPECT_EQ(primepairs_decoder_finish(decoder), PRIMEPAIRS_FEED_OK);
        primepairs_decoder_free(decoder);
        EXPECT_EQ(d.err, message(1, "pair 1 (6 144): 6 / 6 = 1 is not a prime of the table") +
                             message(2, "column 1: unexpected character 'x'"))
            << "lines are counted from 1 again";
    }
}

TEST(StreamDecoder, NullCallbacksAreNotCalled)
{
    const std::string input = "144 216\n72 144\n" + encode(std::string(100, 'a')) + "\n144";
    primepairs_decoder *plain = primepairs_decoder_new(nullptr, nullptr, nullptr);
    primepairs_decoder *pieces = primepairs_decoder_new_pieces(nullptr, nullptr, nullptr, 2);
    ASSERT_TRUE(plain != nullptr && pieces != nullptr);
    for (primepairs_decoder *decoder : {plain, pieces}) {
        EXPECT_EQ(primepairs_decoder_feed(decoder, input.data(), input.size()), PRIMEPAIRS_FEED_OK);
        EXPECT_EQ(primepairs_decoder_finish(decoder), PRIMEPAIRS_FEED_OK);
        primepairs_decoder_free(decoder);
    }
}

TEST(PairStatusText, NamesEachStatusApart)
{
    const std::vector<primepairs_pair_status> statuses = {
        PRIMEPAIRS_PAIR_OK,
        PRIMEPAIRS_PAIR_ZERO,
        PRIMEPAIRS_PAIR_MIXED_SIGNS,
        PRIMEPAIRS_PAIR_NOT_A_BYTE,
        PRIMEPAIRS_PAIR_FIRST_NOT_A_PRIME,
        PRIMEPAIRS_PAIR_SECOND_NOT_A_PRIME,
    };
    std::set<std::string> texts;
    for (const primepairs_pair_status status : statuses) {
        texts.insert(primepairs_pair_status_text(status));
    }
    EXPECT_EQ(texts.size(), statuses.size());
    primepairs_pair_status unknown{};
    const int outside = 99;
    std::memcpy(&unknown, &outside, sizeof unknown);
    EXPECT_STREQ(primepairs_pair_status_text(unknown), "unknown pair status");
    // The stream decoder's refusals use the same words.
    EXPECT_EQ(decode("-72 144\n").err,
              message(1, std::string("pair 1 (-72 144): ") + primepairs_pair_status_text(PRIMEPAIRS_PAIR_MIXED_SIGNS)));
}

// The paths whose decoders take pairs many bytes at a time, each test
// run for each; skipped for a path this machine lacks, and said for one
// it has, so that one not run shows as not run.
class VectorPath : public ::testing::TestWithParam<primepairs_detail::InstructionSet> {
  protected:
    void SetUp() override
    {
        if (!path_row(GetParam()).cpu_has()) {
            GTEST_SKIP() << "this machine has no " << path_row(GetParam()).name << " path";
        }
        ::testing::Test::RecordProperty("vector_path", path_row(GetParam()).name);
    }
};

// Outside x86-64 the build has none.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(VectorPath);
INSTANTIATE_TEST_SUITE_P(StreamDecoder, VectorPath, ::testing::ValuesIn(build_vector_paths()),
                         [](const ::testing::TestParamInfo<primepairs_detail::InstructionSet> &param) {
                             return std::string(path_row(param.param).name);
                         });

// The vector paths take runs of common pairs many bytes at a time and leave
// the rest to the scalar paths: whatever the input, the calls must be the
// scalar path's.  Each case changes one byte of a long good line, at every
// place within the first blocks, into something a block may meet, or puts
// a pair the look-up must judge right between two of its pairs.
TEST_P(VectorPath, MakesTheScalarPathsCalls)
{
    const primepairs_detail::InstructionSet path = GetParam();
    using primepairs_detail::InstructionSet;
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += static_cast<char>(1 + i * 89 % 255);
    }
    const std::string line = encode(text, 3) + "\n";
    // A block may also run out of numbers: after the last line, before bytes that hold none.
    std::vector<std::string> inputs = {line,
                                       line + line,
                                       encode(std::string(200, 'a')) + "\n" + line,
                                       "0 0 0 0 -0 -0 " + line,
                                       line + std::string(100, ' '),
                                       encode(std::string(40, 'b')) + std::string(100, 'x')};
    for (std::size_t at = 0; at < 200; ++at) {
        for (const char c : {' ', '\t', '\r', '\n', '-', '0', '7', 'x', '\0'}) {
            std::string changed = line;
            changed[at] = c;
            inputs.push_back(changed);
            // After a short line, a line starts the scalar way and goes on the vector way.
            inputs.push_back("144 216 \n" + changed);
        }
        // A fifth digit, and a run of spaces.
        inputs.push_back(line.substr(0, at) + "1" + line.substr(at));
        inputs.push_back(line.substr(0, at) + "  " + line.substr(at));
    }
    // Signs that differ, equal numbers, zeros, numbers past the table, the
    // products of the largest bytes, each with a good and a bad sign, and
    // numbers of one digit just after others' digits.
    const char *const pairs[] = {"-6 9 ",      "6 -9 ",    "6 6 ",       "0 5 ",         "5 0 ",
                                 "-0 -0 ",     "0000 0 ",  "4096 8192 ", "9999 9999 ",   "4095 8190 ",
                                 "-256 -384 ", "256 384 ", "254 3683 ",  "-3712 -3456 ", "0254 0381 ",
                                 "14 6 ",      "4 22 ",    "-9 -15 ",    "33 9 ",        "-256 -256 "};
    std::size_t pair_start = 0;
    for (int pair = 0; pair < 40; ++pair) {
        for (const char *inserted : pairs) {
            inputs.push_back(line.substr(0, pair_start) + inserted + line.substr(pair_start));
        }
        for (int spaces = 0; spaces < 2; ++spaces) {
            pair_start = line.find(' ', pair_start) + 1;
        }
    }
    for (const std::string &input : inputs) {
        const Decoded scalar = decode(input, -1, {false, PRIMEPAIRS_HOLD_ALL, '\n', false, InstructionSet::plain});
        for (const std::size_t hold : {PRIMEPAIRS_HOLD_ALL, std::size_t{20}}) {
            const Decoded vector = decode(input, -1, {true, hold, '\n', false, path});
            const Decoded scalar_pieces = decode(input, -1, {true, hold, '\n', false, InstructionSet::plain});
            ASSERT_TRUE(vector == scalar_pieces) << "path " << path_name(path) << ", input " << input;
        }
        const Decoded vector = decode(input, -1, {false, PRIMEPAIRS_HOLD_ALL, '\n', false, path});
        ASSERT_TRUE(vector == scalar) << "path " << path_name(path) << ", input " << input;
    }
}

// Each path's pairs taken directly from line: where it stops and the
// bytes it wrote.
std::pair<std::ptrdiff_t, std::string> pairs_taken(primepairs_detail::InstructionSet path, const std::string &line)
{
    std::string out(line.size(), '\0');
    const char *const end = line.data() + line.size();
    const primepairs_detail::PairRun run = take_pairs_on(path, line.data(), end, out.data(), out.size());
    return {run.stop - line.data(), out.substr(0, run.bytes)};
}

// Pairs of one-digit numbers, up to 16 to a block: a path that decodes a
// block's pairs eight at a time reaches its second eight only so.  Each
// pair changed in turn to one that is no pair, or to one of the other
// sign, or to -128, must give the scalar path's calls; and a vector path
// must stop at the first that is no pair, having taken every pair before.
TEST_P(VectorPath, TakesBlocksOfShortPairs)
{
    const primepairs_detail::InstructionSet path = GetParam();
    using primepairs_detail::InstructionSet;
    // 1, -1, 0 (both ways) and 1 again: 4 to 6 bytes a pair.
    const char *const good[] = {"2 3 ", "-5 -7 ", "0 0 ", "-0 -0 ", "7 2 "};
    const char *const bytes = "\x01\xFF\0\0\x01";
    std::vector<std::string> pairs;
    std::string text;
    for (int i = 0; i < 80; ++i) {
        pairs.emplace_back(good[i * 3 % 5]);
        text += bytes[i * 3 % 5];
    }
    const auto line_of = [](const std::vector<std::string> &parts) {
        std::string line;
        for (const std::string &part : parts) {
            line += part;
        }
        return line + "\n";
    };
    struct Change {
        const char *pair;
        bool good;
    };
    const Change changes[] = {{"2 2 ", false}, {"2 -3 ", false}, {"-2 3 ", false},    {"4 9 ", false},
                              {"1 1 ", false}, {"0 5 ", false},  {"256 384 ", false}, {"-256 -384 ", true},
                              {"3 ", true},    {"5 7\n", true}};
    for (std::size_t at = 0; at < 40; ++at) {
        for (const Change &change : changes) {
            std::vector<std::string> changed = pairs;
            changed[at] = change.pair;
            const std::string input = line_of(changed);
            const Decoded scalar = decode(input, -1, {false, PRIMEPAIRS_HOLD_ALL, '\n', false, InstructionSet::plain});
            SCOPED_TRACE("path " + std::string(path_name(path)) + ", input " + input);
            ASSERT_TRUE(decode(input, -1, {false, PRIMEPAIRS_HOLD_ALL, '\n', false, path}) == scalar);
            if (!change.good) {
                const std::string before = line_of({pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(at)});
                EXPECT_EQ(pairs_taken(path, input),
                          std::make_pair(static_cast<std::ptrdiff_t>(before.size() - 1), text.substr(0, at)));
            }
        }
    }
}

// A first block of exactly k whole pairs, for each k from the fewest that
// fill 64 bytes (7, of ten bytes each, with leading zeros) to the most
// (16, of four): every path takes them all, and the block after.
TEST_P(VectorPath, TakesEveryPairOfABlock)
{
    const primepairs_detail::InstructionSet path = GetParam();
    using primepairs_detail::InstructionSet;
    for (std::size_t k = 7; k <= 16; ++k) {
        // Pairs "2 3 " widened with leading zeros, up to three a number,
        // until the k of them take 64 bytes.
        std::size_t extra = 64 - 4 * k;
        std::string line;
        for (std::size_t i = 0; i < k; ++i) {
            const std::size_t first = std::min<std::size_t>(extra, 3);
            extra -= first;
            const std::size_t second = std::min<std::size_t>(extra, 3);
            extra -= second;
            line += std::string(first, '0') + "2 " + std::string(second, '0') + "3 ";
        }
        ASSERT_EQ(line.size(), 64U);
        for (int i = 0; i < 40; ++i) {
            line += "-2 -3 ";
        }
        line += "\n";
        const std::string text = std::string(k, '\x01') + std::string(40, '\xFF');
        SCOPED_TRACE("path " + std::string(path_name(path)) + ", " + std::to_string(k) + " pairs");
        const auto [stop, bytes] = pairs_taken(path, line);
        EXPECT_GT(stop, 64) << "the first block was not taken whole";
        EXPECT_EQ(bytes, text.substr(0, bytes.size()));
        EXPECT_LT(line.size() - static_cast<std::size_t>(stop), primepairs_detail::vector_lookahead + 6U);
    }
}

// The vector paths are for the common shape of a line, and must take all
// of it: every good pair of every byte value and sign, of numbers of one to
// four digits wherever they fall in a block, up to the bytes a block needs
// ahead of it.  (A pair they wrongly left would still be decoded right, by
// the scalar path, only slower.)
TEST_P(VectorPath, TakesEveryCommonPair)
{
    const primepairs_detail::InstructionSet path = GetParam();
    using primepairs_detail::InstructionSet;
    using primepairs_detail::PairRun;
    std::string text;
    for (int i = 0; i < 2048; ++i) {
        text += static_cast<char>(1 + i * 151 % 255);
    }
    for (const unsigned seed : {1U, 2U, 3U}) {
        // And the byte 0, which encode cannot take.
        const std::string line = "0 0 " + encode(text, seed) + "\n";
        const std::string expected = std::string(1, '\0') + text;
        std::string out(expected.size() + 16, '\0'); // room for a block's bytes at any place
        const char *const end = line.data() + line.size();
        const PairRun run = take_pairs_on(path, line.data(), end, out.data(), out.size());
        EXPECT_LT(end - run.stop, primepairs_detail::vector_lookahead) << "path " << path_name(path);
        const std::string taken(line.data(), run.stop);
        EXPECT_EQ(run.bytes, static_cast<std::size_t>(std::count(taken.begin(), taken.end(), ' ') / 2));
        EXPECT_EQ(out.substr(0, run.bytes), expected.substr(0, run.bytes)) << "path " << path_name(path);
    }
}

// Lines shorter than a block go many to a block: every way a line may fail
// to be one that the block can take, at each place among lines before and
// after it, must give the scalar path's calls, whatever the hold and
// wherever a callback stops the decoder.
TEST_P(VectorPath, TakesShortLinesAsTheScalarPathDoes)
{
    const primepairs_detail::InstructionSet path = GetParam();
    using primepairs_detail::InstructionSet;
    // Lines of none to three bytes, of both signs, some without the space
    // after their last number, after a long line; then lines of "0 0"
    // pairs, 16 to 64 bytes before their LF, up to and past a block's size,
    // each followed by a line of one number of as many zeros and a zero.
    std::string lines = encode(std::string(30, 'L')) + "\n\n";
    const char *const texts[] = {"H", "", "\xE9", "Hi", "\x80\x7F", "", "a\xFF", "\x01", "0 ", "xyz"};
    unsigned seed = 1;
    for (int round = 0; round < 4; ++round) {
        for (const char *text : texts) {
            std::string line = encode(text, ++seed);
            if (seed % 3 == 0 && !line.empty()) {
                line.pop_back();
            }
            lines += line + "\n";
        }
    }
    for (const std::size_t pairs : {std::size_t{4}, std::size_t{7}, std::size_t{15}, std::size_t{16}}) {
        for (std::size_t i = 0; i < pairs; ++i) {
            lines += "0 0 ";
        }
        lines += "\n" + std::string(pairs, '0') + " 0\n";
    }
    std::vector<std::string> inputs = {lines};
    // Each byte of the short lines and the LF before them changed, and a
    // digit or a space put before it.
    for (std::size_t at = lines.find('\n'); at < lines.size(); ++at) {
        for (const char c : {' ', '\t', '\r', '\n', '-', '0', '7', 'x', '\0'}) {
            std::string changed = lines;
            changed[at] = c;
            inputs.push_back(changed);
        }
        inputs.push_back(lines.substr(0, at) + "1" + lines.substr(at));
        inputs.push_back(lines.substr(0, at) + " " + lines.substr(at));
    }
    // At each line's start: a pair of each kind that is no good pair, a
    // lone number, a CR line end, a space.
    const char *const starts[] = {"-6 9\n", "6 -9 ", "6 6 ",        "0 5\n", "4096 8192 ", "9999 9999\n", "-256 -256 ",
                                  "5\n",    "5 ",    "144 216\r\n", " ",     "\n",         "-\n"};
    for (std::size_t at = lines.find('\n') + 1; at < lines.size(); at = lines.find('\n', at) + 1) {
        for (const char *inserted : starts) {
            inputs.push_back(lines.substr(0, at) + inserted + lines.substr(at));
        }
    }
    for (const std::string &input : inputs) {
        const Decoded scalar = decode(input, -1, {false, PRIMEPAIRS_HOLD_ALL, '\n', false, InstructionSet::plain});
        SCOPED_TRACE("path " + std::string(path_name(path)) + ", input " + input);
        for (const std::size_t hold : {std::size_t{1}, std::size_t{15}, std::size_t{16}}) {
            const Decoded vector = decode(input, -1, {true, hold, '\n', false, path});
            const Decoded scalar_pieces = decode(input, -1, {true, hold, '\n', false, InstructionSet::plain});
            ASSERT_TRUE(vector == scalar_pieces) << "hold " << hold;
        }
        ASSERT_TRUE(decode(input, -1, {false, PRIMEPAIRS_HOLD_ALL, '\n', false, path}) == scalar);
    }
    // A callback that stops the decoder at each call: no call after it.
    const std::string refused = lines.substr(0, 200) + "6 6\n" + lines.substr(200);
    for (int stop_after = 0; stop_after < 60; ++stop_after) {
        const Decoded scalar =
            decode(refused, stop_after, {true, PRIMEPAIRS_HOLD_ALL, '\n', false, InstructionSet::plain});
        ASSERT_TRUE(decode(refused, stop_after, {true, PRIMEPAIRS_HOLD_ALL, '\n', false, path}) == scalar)
            << "path " << path_name(path) << ", stopped after call " << stop_after;
    }
}

// One block of short lines at a time, the line reader (both vector paths
// take short lines with it) at its edges: the room of a block's most text
// and a byte less, the input of a block and a byte less (in buffers of
// exactly that size, for a sanitizer build to see a read past them), and a
// LF on a block's last byte and on the byte after.
TEST_P(VectorPath, LinesKeepToTheirBlock)
{
    const primepairs_detail::InstructionSet path = GetParam();
    using primepairs_detail::block_text_most;
    using primepairs_detail::LineRun;
    using primepairs_detail::vector_lookahead;
    const primepairs_detail::TakeLines take_lines = primepairs_detail::cpu_paths_for(path).take_lines;
    const auto take = [take_lines](const std::string &input, std::size_t size, char *text, std::size_t room) {
        const std::unique_ptr<char[]> bytes(new char[size]);
        std::copy_n(input.data(), size, bytes.get());
        LineRun run{};
        take_lines(bytes.get(), bytes.get() + size, text, room, run);
        EXPECT_LE(run.stop, bytes.get() + size);
        EXPECT_EQ(run.stop - bytes.get(), run.lines == 0 ? 0 : run.next_starts[run.lines - 1]);
        return run;
    };
    // Sixteen lines of "0 0", a block's most text.
    std::string zeros;
    for (std::size_t i = 0; i < block_text_most; ++i) {
        zeros += "0 0\n";
    }
    ASSERT_EQ(zeros.size(), static_cast<std::size_t>(vector_lookahead));
    // One line of sixteen pairs ending on the block's last byte, and the same
    // line a byte longer.
    std::string last_byte;
    for (std::size_t i = 0; i + 1 < block_text_most; ++i) {
        last_byte += "0 0 ";
    }
    const std::string past_block = last_byte + "0 00\n" + zeros;
    last_byte += "0 0\n";
    for (const std::size_t room : {block_text_most - 1, block_text_most}) {
        std::string out(room + vector_lookahead, '#');
        const LineRun run = take(zeros, zeros.size(), out.data(), room);
        EXPECT_EQ(run.lines, room < block_text_most ? 0U : block_text_most) << "room " << room;
        EXPECT_EQ(out.substr(0, room + 1), std::string(run.lines, '\0') + std::string(room + 1 - run.lines, '#'));
        EXPECT_EQ(run.lines == 0 ? 0 : run.text_ends[run.lines - 1], run.lines);
    }
    std::string out(block_text_most, '#');
    for (const std::size_t size : {zeros.size() - 1, zeros.size()}) {
        EXPECT_EQ(take(zeros + zeros, size, out.data(), out.size()).lines, size < zeros.size() ? 0U : block_text_most)
            << "size " << size;
    }
    const LineRun whole = take(last_byte + zeros, last_byte.size(), out.data(), out.size());
    EXPECT_EQ(whole.lines, 1U);
    EXPECT_EQ(whole.text_ends[0], block_text_most);
    EXPECT_EQ(take(past_block, past_block.size(), out.data(), out.size()).lines, 0U);
}

// A block of one-digit pairs ("0 0 ") writes the most a block can, 16
// bytes: each vector path takes a block with exactly that much room and
// none with a byte less, and writes nothing past the room it was given.
TEST_P(VectorPath, KeepsToItsRoom)
{
    const primepairs_detail::InstructionSet path = GetParam();
    using primepairs_detail::InstructionSet;
    using primepairs_detail::PairRun;
    std::string line;
    for (int i = 0; i < 64; ++i) {
        line += "0 0 ";
    }
    line += "\n" + std::string(primepairs_detail::vector_lookahead, ' ');
    const char *const end = line.data() + line.size();
    constexpr std::size_t block_most = 16;
    for (const std::size_t room : {block_most - 1, block_most, block_most + 1, 2 * block_most - 1, 2 * block_most}) {
        SCOPED_TRACE("path " + std::string(path_name(path)) + ", room " + std::to_string(room));
        std::string out(room + 64, '#');
        const PairRun run = take_pairs_on(path, line.data(), end, out.data(), room);
        EXPECT_EQ(run.bytes, room / block_most * block_most);
        EXPECT_EQ(run.stop - line.data(), static_cast<std::ptrdiff_t>(4 * run.bytes));
        EXPECT_EQ(out.substr(0, run.bytes), std::string(run.bytes, '\0'));
        EXPECT_EQ(out.substr(run.bytes), std::string(out.size() - run.bytes, '#')) << "written past the pairs taken";
    }
}

// Each vector path reads whole blocks ahead, and must stop while a block
// still fits in what it was given: each input here lies in a buffer of
// exactly its size, so that a sanitizer build sees a read one byte past it.
TEST_P(VectorPath, ReadsNoFurtherThanItsInput)
{
    const primepairs_detail::InstructionSet path = GetParam();
    using primepairs_detail::InstructionSet;
    std::string line;
    while (line.size() < 256) {
        line += "144 216 ";
    }
    std::string out(line.size(), '\0');
    for (std::size_t size = 1; size <= line.size(); ++size) {
        const std::unique_ptr<char[]> input(new char[size]);
        std::copy_n(line.data(), size, input.get());
        const char *const end = input.get() + size;
        const primepairs_detail::PairRun run = take_pairs_on(path, input.get(), end, out.data(), out.size());
        EXPECT_LE(run.stop, end) << "size " << size;
    }
}

// The scalar fast path reads a pair without a bounds check while enough
// bytes are left, and gives up on what it cannot take: each of its limits
// from both sides, with the pair at every place near the end of the
// bytes it may read ahead.
TEST(StreamDecoder, FastPathLimitsFromBothSides)
{
    struct Case {
        const char *name;
        std::string pair;
        std::string out;
        std::string what; // the refusal, when the line is refused; pair {} counts from the case's first
    };
    const std::vector<Case> cases = {
        {"eight separators", "144" + std::string(8, ' ') + "216", "H", ""},
        {"nine separators", "144" + std::string(9, '\t') + "216", "H", ""},
        {"four digits", "0144 0216", "H", ""},
        {"five digits", "00144 00216", "H", ""},
        {"the largest products", "-256 -3712 254 3683", "\x80\x7F", ""},
        {"the table's last index", "4095 4095", "",
         "pair {} (4095 4095): common factor 4095 is not a byte value (-128 to 127)"},
        {"past the table", "4096 8192", "",
         "pair {} (4096 8192): common factor 4096 is not a byte value (-128 to 127)"},
        {"NUL, and NUL with minus signs", "0 0 -0 -0", std::string("\0\0", 2), ""},
        {"one zero", "0 -0 0 5", std::string(1, '\0'), "pair {} (0 5): a number is zero"},
    };
    // A short line after the case, so that the case falls where the fast
    // path may not read; and a long one, so that it falls where it may.
    const std::vector<std::pair<std::string, std::string>> tails = {
        {"\n144 216\n", "H\n"},
        {"\n144 216 144 216 144 216 144 216 144 216\n", "HHHHH\n"},
    };
    for (const Case &c : cases) {
        for (std::size_t before = 0; before < 80; ++before) {
            const auto &[tail, tail_text] = tails[before % 2];
            SCOPED_TRACE(std::string(c.name) + ", after " + std::to_string(before / 2) + " good pairs' bytes");
            // Good pairs ahead, so that the case falls at every place of a read-ahead.
            std::string lead;
            while (lead.size() < before / 2) {
                lead += "144 216 ";
            }
            std::string text(lead.size() / 8, 'H');
            std::string input = lead;
            input += c.pair;
            input += tail;
            const Decoded decoded = decode(input);
            if (c.what.empty()) {
                std::string out = text;
                out += c.out;
                out += '\n';
                out += tail_text;
                EXPECT_EQ(decoded.out, out);
                EXPECT_EQ(decoded.err, "");
            } else {
                // The pair named is the case's first, or for "one zero" its second.
                const std::size_t pair = text.size() + (c.out.empty() ? 1 : 2);
                std::string what = c.what;
                what.replace(what.find("{}"), 2, std::to_string(pair));
                EXPECT_EQ(decoded.out, tail_text);
                EXPECT_EQ(decoded.err, message(1, what));
            }
        }
    }
}

// The fast path tells a number's digits from the byte after them eight
// bytes at a time: every byte value there, after either number of a pair,
// is read as the scan reads it byte by byte (decode compares the two).
TEST(StreamDecoder, EveryByteAfterANumberReadsAlike)
{
    std::string lead;
    while (lead.size() < 48) {
        lead += "144 216 ";
    }
    const std::string after = "\n" + lead + "\n" + lead + "\n";
    // The lines after are good whatever the byte made of the one before.
    const std::string rest = std::string(lead.size() / 8, 'H') + "\n" + std::string(lead.size() / 8, 'H') + "\n";
    for (unsigned b = 0; b <= 0xFF; ++b) {
        SCOPED_TRACE(b);
        const char byte = static_cast<char>(b);
        // "20 2:" would be 20 30, the byte 10, were ':' taken for a tenth digit.
        for (const std::string &pair : {"144" + std::string(1, byte) + "216 144 216", "144 216" + std::string(1, byte),
                                        "20 2" + std::string(1, byte)}) {
            std::string input = lead;
            input += pair;
            input += after;
            const Decoded decoded = decode(input);
            ASSERT_GE(decoded.out.size(), rest.size());
            EXPECT_EQ(decoded.out.substr(decoded.out.size() - rest.size()), rest);
        }
    }
}

// A decoder restarts clean after its largest states: a number of any
// length half read, a long text held, a long line given in pieces.
TEST(StreamDecoder, RestartsCleanAfterItsLargestStates)
{
    const std::string many_digits(100000, '7');
    const std::string long_line = encode(std::string(200000, 'q'));
    for (const DecoderKind &kind : {DecoderKind{}, DecoderKind{true, 1000}}) {
        for (const std::string &state : std::vector<std::string>{many_digits, "144 216 -", "144 216\r", long_line}) {
            SCOPED_TRACE(std::to_string(state.size()) + " bytes, " + (kind.pieces ? "pieces" : "whole lines"));
            for (const bool finish : {false, true}) {
                Decoded d;
                primepairs_decoder *decoder = new_decoder(kind, d);
                ASSERT_NE(decoder, nullptr);
                (void)primepairs_decoder_feed(decoder, state.data(), state.size());
                if (finish) {
                    (void)primepairs_decoder_finish(decoder);
                } else {
                    primepairs_decoder_reset(decoder);
                }
                d = Decoded{};
                EXPECT_EQ(primepairs_decoder_feed(decoder, "144 216\nx\n", 10), PRIMEPAIRS_FEED_OK);
                EXPECT_EQ(primepairs_decoder_finish(decoder), PRIMEPAIRS_FEED_OK);
                primepairs_decoder_free(decoder);
                EXPECT_EQ(d.out, "H\n");
                EXPECT_EQ(d.err, message(2, "column 1: unexpected character 'x'"));
            }
        }
    }
}

} // namespace
