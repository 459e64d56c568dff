#include "output.h"
#include "reference.h"
#include "transform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string formatted(std::int32_t value)
{
    char field[max_field_size];
    const char *end = format_value(field, value);
    return {static_cast<const char *>(field), end};
}

TEST(FormatValue, MatchesPrintfForEveryProduct)
{
    for (int byte = -128; byte <= 127; ++byte) {
        for (const std::int32_t prime : primes) {
            const std::int32_t value = byte * prime;
            ASSERT_EQ(formatted(value), reference_field(value)) << value;
        }
    }
}

TEST(FormatValue, MatchesPrintfAtTheLimits)
{
    const std::vector<std::int32_t> values = {
        0,    1,     -1,   9,    10,    -10,    99,     100,       999,        1000,      4095,      -4095,
        4096, -4096, 4097, 9999, 10000, -99999, 100000, 999999999, 1000000000, INT32_MAX, INT32_MIN, INT32_MIN + 1,
    };
    for (const std::int32_t value : values) {
        EXPECT_EQ(formatted(value), reference_field(value));
    }
}

// Writes through a real stream and reads back what reached it.
std::string written_line(const std::vector<std::int32_t> &values)
{
    std::FILE *file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (file == nullptr) {
        return {};
    }
    EXPECT_EQ(write_value_line(file, values.data(), static_cast<std::int32_t>(values.size())), 0);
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
        for (std::size_t length = output_buffer_size - 24; length <= output_buffer_size + 24; ++length) {
            const std::vector<std::int32_t> values = line_of_length(length, wide);
            const std::string expected = reference_line(values.data(), static_cast<std::int32_t>(values.size()));
            ASSERT_EQ(expected.size(), length);
            ASSERT_EQ(written_line(values), expected) << "line of " << length << " bytes";
        }
    }
}

TEST(WriteValueLine, FieldsEndingAtTheBufferEndLeaveTheNewlineForTheNextWrite)
{
    // Fields go in as many as surely fit (a twelfth of the room left), so the
    // buffer fills exactly only with the widest fields: a first batch of
    // output_buffer_size / 12 fields that leaves room for a whole number of
    // 12-byte fields, then that many, which end the line.
    const std::int32_t widest = INT32_MIN;    // "-2147483648 ", 12 bytes
    const std::int32_t one_less = -123456789; // "-123456789 ", 11 bytes
    constexpr std::size_t first_batch = output_buffer_size / max_field_size;
    constexpr std::size_t last_fields = 2;
    constexpr std::size_t first_bytes = output_buffer_size - last_fields * max_field_size;
    constexpr std::size_t narrower = first_batch * max_field_size - first_bytes;
    std::vector<std::int32_t> values(first_batch - narrower, widest);
    values.insert(values.end(), narrower, one_less);
    values.insert(values.end(), last_fields, widest);
    const std::string expected = reference_line(values.data(), static_cast<std::int32_t>(values.size()));
    ASSERT_EQ(expected.size(), output_buffer_size + 1) << "the fields do not fill the buffer exactly";
    EXPECT_EQ(written_line(values), expected);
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
    EXPECT_EQ(write_value_line(full, values.data(), static_cast<std::int32_t>(values.size())), ENOSPC);
    (void)std::fclose(full);
}

} // namespace
