// The output buffer: whole lines held for the next flush, a line not yet
// ended kept until it ends or fills the buffer, and a failed write final.
#include "line_encoder.h"
#include "output.h"

#include <primepairs/random.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each write the buffer makes, and the write that fails, if one does.
struct Writes {
    std::vector<std::string> made;
    std::size_t fail_at = SIZE_MAX; // the write, counted from 0, that fails
};

int record(void *context, const char *bytes, std::size_t size)
{
    auto &w = *static_cast<Writes *>(context);
    if (w.made.size() == w.fail_at) {
        w.made.emplace_back("<failed>");
        return ENOSPC;
    }
    w.made.emplace_back(bytes, size);
    return 0;
}

class OutputTest : public ::testing::Test {
  protected:
    Writes writes;
    Output *out = nullptr;

    void open(std::size_t capacity)
    {
        out = output_open(capacity, record, &writes);
        ASSERT_NE(out, nullptr);
    }
    void TearDown() override { output_close(out); }
};

TEST_F(OutputTest, WholeLinesWaitForAFlushAndALineInProgressStays)
{
    open(64);
    ASSERT_TRUE(output_end_line(*out, "one\n", 4));
    ASSERT_TRUE(output_append(*out, "tw", 2));
    EXPECT_TRUE(output_has_lines(*out));
    EXPECT_TRUE(writes.made.empty()) << "nothing goes out before a flush";
    ASSERT_TRUE(output_flush(*out));
    EXPECT_EQ(writes.made, std::vector<std::string>{"one\n"});
    EXPECT_FALSE(output_has_lines(*out));
    // The line in progress moved to the front, and grows on there.
    ASSERT_TRUE(output_end_line(*out, "o\n", 2));
    ASSERT_TRUE(output_flush_all(*out));
    EXPECT_EQ(writes.made, (std::vector<std::string>{"one\n", "two\n"}));
}

TEST_F(OutputTest, RoomIsMadeByWholeLinesFirstThenByEverything)
{
    open(8);
    ASSERT_TRUE(output_end_line(*out, "ab\n", 3));
    ASSERT_TRUE(output_append(*out, "cde", 3));
    // Six bytes do not fit beside the eight held: the whole line goes out.
    char *room = output_room(*out, 4);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(writes.made, std::vector<std::string>{"ab\n"});
    const std::string more = "fghi";
    std::copy(more.begin(), more.end(), room);
    output_commit(*out, 4);
    // Now the unended line alone fills the buffer: it goes out as it is.
    room = output_room(*out, 8);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(writes.made, (std::vector<std::string>{"ab\n", "cdefghi"}));
    // Appending more than the capacity goes out in buffer-sized writes.
    ASSERT_TRUE(output_append(*out, "0123456789abcdefghij", 20));
    ASSERT_TRUE(output_end_line(*out, "\n", 1));
    ASSERT_TRUE(output_flush_all(*out));
    std::string all;
    for (const std::string &w : writes.made) {
        EXPECT_LE(w.size(), 8U);
        all += w;
    }
    EXPECT_EQ(all, "ab\ncdefghi0123456789abcdefghij\n");
}

// A line at one call makes the writes a line's text and its ending make at
// two: where it fits exactly, where it misses by its ending's byte, where
// it misses by more, after a line in progress, and after a failed write.
TEST(OutputLine, MakesTheWritesOfAnAppendAndAnEnd)
{
    struct Case {
        const char *name;
        std::size_t capacity;
        std::vector<std::string> lines; // each with a newline after it, but an empty one
        std::size_t fail_at;
    };
    const std::vector<Case> cases = {
        {"fits exactly", 8, {"abc", "def"}, SIZE_MAX},
        {"its ending's byte over", 8, {"abc", "defg"}, SIZE_MAX},
        {"longer than the buffer", 4, {"ab", "abcdefghij", "c"}, SIZE_MAX},
        {"empty lines", 3, {"", "", "", "", ""}, SIZE_MAX},
        // The short way copies 16 bytes at most, in pieces of 8, 4 and 1.
        {"each short size",
         64,
         {"a", "ab", "abc", "abcd", "abcde", "abcdefg", "abcdefgh", "abcdefghi", "abcdefghijklmno", "abcdefghijklmnop",
          "abcdefghijklmnopq"},
         SIZE_MAX},
        {"no ending", 6, {"abc", "", "xy"}, SIZE_MAX},
        {"a failed write", 4, {"abc", "def", "ghi"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Writes by_line;
        Writes by_parts;
        by_line.fail_at = by_parts.fail_at = c.fail_at;
        Output *line = output_open(c.capacity, record, &by_line);
        Output *parts = output_open(c.capacity, record, &by_parts);
        ASSERT_TRUE(line != nullptr && parts != nullptr);
        // A line in progress first, which each line then ends.
        EXPECT_EQ(output_append(*line, "x", 1), output_append(*parts, "x", 1));
        for (const std::string &text : c.lines) {
            const std::size_t ending = c.name == std::string("no ending") ? 0 : 1;
            const bool whole = output_line(*line, text.data(), text.size(), "\n", ending);
            EXPECT_EQ(whole, output_append(*parts, text.data(), text.size()) && output_end_line(*parts, "\n", ending));
        }
        EXPECT_EQ(output_flush_all(*line), output_flush_all(*parts));
        EXPECT_EQ(by_line.made, by_parts.made);
        EXPECT_EQ(output_error(*line), output_error(*parts));
        output_close(line);
        output_close(parts);
    }
}

TEST_F(OutputTest, WriteThroughKeepsTheOrder)
{
    open(16);
    ASSERT_TRUE(output_end_line(*out, "held\n", 5));
    ASSERT_TRUE(output_append(*out, "part", 4));
    ASSERT_TRUE(output_write_through(*out, "-piece-", 7));
    EXPECT_EQ(writes.made, (std::vector<std::string>{"held\npart", "-piece-"}));
}

TEST_F(OutputTest, AFailedWriteIsFinal)
{
    open(8);
    writes.fail_at = 0;
    ASSERT_TRUE(output_end_line(*out, "one\n", 4));
    EXPECT_FALSE(output_flush(*out));
    EXPECT_EQ(output_error(*out), ENOSPC);
    EXPECT_FALSE(output_end_line(*out, "two two two\n", 12)) << "appending needs room, and room needs a write";
    EXPECT_EQ(output_room(*out, 8), nullptr);
    EXPECT_EQ(output_room(*out, 9), nullptr);
    EXPECT_EQ(output_error(*out), ENOSPC) << "a later fault took the place of the first";
    EXPECT_FALSE(output_flush_all(*out));
    EXPECT_FALSE(output_write_through(*out, "x", 1));
    EXPECT_FALSE(output_text(*out, "y\n", 2));
    EXPECT_EQ(writes.made, std::vector<std::string>{"<failed>"}) << "a write was tried after the failure";
}

// Text from a worker: its whole lines go out at once, after what is held;
// the start of a line stays, unless it would not fit beside what is held.
TEST_F(OutputTest, TextGoesOutToItsLastLineEnd)
{
    struct Case {
        const char *name;
        std::string held; // appended before, not ended
        std::string text;
        std::vector<std::string> writes; // then a flush_all's write, if any, last
    };
    const std::vector<Case> cases = {
        {"whole lines", "", "a\nb\n", {"a\nb\n"}},
        {"whole lines after a held start", "x", "a\nb\n", {"x", "a\nb\n"}},
        {"a line's start after whole lines", "", "a\nbc", {"a\n", "bc"}},
        {"a start that just fits beside the held", "xyz", "abcde", {"xyzabcde"}},
        {"a start one byte too long", "xyz", "abcdef", {"xyz", "abcdef"}},
        {"a start longer than the buffer", "", "abcdefghij", {"abcdefghij"}},
        {"nothing", "x", "", {"x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writes.made.clear();
        output_close(out);
        open(8);
        ASSERT_TRUE(output_append(*out, c.held.data(), c.held.size()));
        ASSERT_TRUE(output_text(*out, c.text.data(), c.text.size()));
        ASSERT_TRUE(output_flush_all(*out));
        EXPECT_EQ(writes.made, c.writes);
    }
}

TEST_F(OutputTest, RoomBeyondTheCapacityFailsTheOutputAndWritesNothing)
{
    open(8);
    ASSERT_TRUE(output_append(*out, "held", 4));
    EXPECT_NE(output_room(*out, 8), nullptr) << "the whole capacity may be asked for";
    EXPECT_EQ(output_room(*out, 9), nullptr);
    EXPECT_EQ(output_error(*out), ENOBUFS);
    EXPECT_FALSE(output_flush_all(*out));
    EXPECT_EQ(writes.made, std::vector<std::string>{"held"});
}

// The encoder asks the output for room for a whole block's fields at once:
// an output of exactly that much serves it, one byte less fails it rather
// than be overrun.
TEST(LineEncoderRoom, ABlockNeedsExactlyItsBoundOfRoom)
{
    // Bytes of -128 give the widest fields; no delimiter, so one line.
    const std::string block(encode_block, '\x80');
    primepairs_random reference{};
    primepairs_random_seed(&reference, 7);
    std::string expected(PRIMEPAIRS_ENCODE_TEXT_MAX(block.size()), '\0');
    expected.resize(primepairs_encode_text(&reference, block.data(), block.size(), expected.data()));

    for (const std::size_t capacity :
         {PRIMEPAIRS_ENCODE_TEXT_MAX(encode_block) - 1, PRIMEPAIRS_ENCODE_TEXT_MAX(encode_block), encode_output_size}) {
        SCOPED_TRACE(capacity);
        Writes writes;
        LineEncoder encoder;
        encoder.out = output_open(capacity, record, &writes);
        ASSERT_NE(encoder.out, nullptr);
        primepairs_random_seed(&encoder.random, 7);
        const bool fits = capacity >= PRIMEPAIRS_ENCODE_TEXT_MAX(encode_block);
        EXPECT_EQ(encode_bytes(encoder, block.data(), block.size()), fits);
        EXPECT_EQ(encode_end(encoder) && output_flush_all(*encoder.out), fits);
        EXPECT_EQ(output_error(*encoder.out), fits ? 0 : ENOBUFS);
        std::string written;
        for (const std::string &w : writes.made) {
            written += w;
        }
        EXPECT_EQ(written, fits ? expected : "");
        output_close(encoder.out);
    }
}

} // namespace
