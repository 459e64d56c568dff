// The value-line writer against the printf reference, for any int32 values
// of any count: long lines across the buffer, every width, INT32_MIN.
#include "memory_streams.h"
#include "reference.h"
#include "stream_writer.h"
#include "value_line.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::int32_t> values(size / sizeof(std::int32_t));
    if (!values.empty()) {
        std::memcpy(values.data(), data, values.size() * sizeof(std::int32_t));
    }
    const auto count = static_cast<std::int32_t>(values.size());
    Capture line;
    if (write_value_line(write_to_stream, line.file, values.data(), count) != 0) {
        std::abort();
    }
    if (line.text() != reference_line(values.data(), count)) {
        std::abort();
    }
    return 0;
}
