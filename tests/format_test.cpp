// The formatter against printf, alone and as the value line's writer.
#include "reference.h"
#include "stream_writer.h"
#include "value_line.h"

#include <primepairs/transform.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string formatted(std::int32_t value)
{
    char field[PRIMEPAIRS_FORMAT_MAX];
    return {field, primepairs_format(&value, 1, field)};
}

TEST(Format, MatchesPrintfForEveryProduct)
{
    for (int byte = -128; byte <= 127; ++byte) {
        for (const std::int32_t prime : primes) {
            const std::int32_t value = byte * prime;
            ASSERT_EQ(formatted(value), reference_field(value)) << value;
        }
    }
}

TEST(Format, MatchesPrintfAtTheLimits)
{
    const std::vector<std::int32_t> values = {
        0,    1,     -1,   9,    10,    -10,    99,     100,       999,        1000,      4095,      -4095,
        4096, -4096, 4097, 9999, 10000, -99999, 100000, 999999999, 1000000000, INT32_MAX, INT32_MIN, INT32_MIN + 1,
    };
    for (const std::int32_t value : values) {
        EXPECT_EQ(formatted(value), reference_field(value));
    }
}

TEST(Format, ManyValuesStayWithinTheRoomPromised)
{
    // The widest fields and the narrowest, so that the fast path's eight-byte
    // stores end at every offset of the room; guard bytes after it must stay.
    const std::vector<std::vector<std::int32_t>> rows = {
        {INT32_MIN}, {7}, {7, 7, 7}, {-3712, INT32_MIN, 1, -1}, {INT32_MAX, 0, -4095, 4095, -4096, 4096},
    };
    constexpr char guard = '#';
    for (const std::vector<std::int32_t> &values : rows) {
        std::string text(PRIMEPAIRS_FORMAT_MAX * values.size() + 16, guard);
        const std::size_t length = primepairs_format(values.data(), values.size(), text.data());
        EXPECT_EQ(text.substr(0, length),
                  reference_line(values.data(), static_cast<std::int32_t>(values.size())).substr(0, length));
        EXPECT_EQ(length + 1, reference_line(values.data(), static_cast<std::int32_t>(values.size())).size());
        EXPECT_EQ(text.substr(PRIMEPAIRS_FORMAT_MAX * values.size()), std::string(16, guard));
    }
    char untouched = guard;
    EXPECT_EQ(primepairs_format(nullptr, 0, &untouched), 0U);
    EXPECT_EQ(untouched, guard);
}

// Writes through a real stream and reads back what reached it.
std::string written_line(const std::vector<std::int32_t> &values)
{
    std::FILE *file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (file == nullptr) {
        return {};
    }
    EXPECT_EQ(write_value_line(write_to_stream, file, values.data(), static_cast<std::int32_t>(values.size())), 0);
    std::rewind(file);
    std::string line;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        line.append(chunk, got);
    }
    (void)std::fclose(file);
    return line;
}

// Values whose line, newline included, is exactly length bytes long: fields
// of width wide while more than 16 bytes are left, then "17 " and "7 " fields.
std::vector<std::int32_t> line_of_length(std::size_t length, std::int32_t wide)
{
    const std::size_t wide_size = reference_field(wide).size();
    std::vector<std::int32_t> values;
    std::size_t rest = length - 1;
    while (rest > 16) {
        values.push_back(wide);
        rest -= wide_size;
    }
    if (rest % 2 != 0) {
        values.push_back(17);
        rest -= 3;
    }
    values.insert(values.end(), rest / 2, 7);
    return values;
}

TEST(WriteValueLine, MatchesPrintfAroundTheBufferSize)
{
    // Three field widths so the last field lands on every offset near the end of the buffer.
    for (const std::int32_t wide : {-3712, 3683, INT32_MIN}) {
        for (std::size_t length = value_line_buffer_size - 24; length <= value_line_buffer_size + 24; ++length) {
            const std::vector<std::int32_t> values = line_of_length(length, wide);
            const std::string expected = reference_line(values.data(), static_cast<std::int32_t>(values.size()));
            ASSERT_EQ(expected.size(), length);
            ASSERT_EQ(written_line(values), expected) << "line of " << length << " bytes";
        }
    }
}

TEST(WriteValueLine, WidestFieldsAroundEachWrite)
{
    // The writer formats as many values as surely fit with the newline, then
    // writes: counts of the widest field around one and two such pieces.
    constexpr std::size_t piece = value_line_buffer_size / PRIMEPAIRS_FORMAT_MAX - 1;
    for (const std::size_t count : {piece - 1, piece, piece + 1, 2 * piece - 1, 2 * piece, 2 * piece + 1}) {
        const std::vector<std::int32_t> values(count, INT32_MIN);
        EXPECT_EQ(written_line(values), reference_line(values.data(), static_cast<std::int32_t>(values.size())))
            << count << " values";
    }
}

TEST(WriteValueLine, LongLineAcrossManyBuffers)
{
    std::vector<std::int32_t> values(100000);
    for (std::int32_t i = 0; i < 100000; ++i) {
        values[static_cast<std::size_t>(i)] = (i % 256 - 128) * primes[i % 10];
    }
    EXPECT_EQ(written_line(values), reference_line(values.data(), static_cast<std::int32_t>(values.size())));
}

TEST(WriteValueLine, NoValuesIsTheNewlineAlone)
{
    EXPECT_EQ(written_line({}), "\n");
}

TEST(WriteValueLine, ReportsTheErrnoOfAFailedWrite)
{
    std::FILE *full = std::fopen("/dev/full", "w");
    if (full == nullptr) {
        GTEST_SKIP() << "no /dev/full here";
    }
    // Unbuffered, so the first write the routine makes reaches the device.
    ASSERT_EQ(std::setvbuf(full, nullptr, _IONBF, 0), 0);
    const std::vector<std::int32_t> values(50000, -3712);
    EXPECT_EQ(write_value_line(write_to_stream, full, values.data(), static_cast<std::int32_t>(values.size())), ENOSPC);
    (void)std::fclose(full);
}

} // namespace
