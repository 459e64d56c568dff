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
    EXPECT_FALSE(output_flush_all(*out));
    EXPECT_FALSE(output_write_through(*out, "x", 1));
    EXPECT_EQ(writes.made, std::vector<std::string>{"<failed>"}) << "a write was tried after the failure";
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
