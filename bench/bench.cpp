// The transform and the output routine at one byte, 1 KiB and the longest
// argument Linux passes; the output routine against printf per number; the
// decoder's reader on the lines those give; and the generator's encoder in
// the encoder's blocks.
#include "printf_line.h"
#include "stream_writer.h"
#include "value_line.h"

#include <primepairs/decode.h>
#include <primepairs/random.h>
#include <primepairs/transform.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Times the program's routines on input that is the same in every run. Text comes from a generator
// with a fixed start, and values_for reseeds rand() before turning such text into numbers, so
// results from two runs can be compared. The benchmarks build their input before the timed loop
// and report a rate from the input's size afterwards. The two that write numbers send them to a
// stream that discards them.
std::string random_text(std::size_t length)
{
    std::string text;
    // Must not be zero: shifts and xors keep zero at zero, every byte would then be skipped below,
    // and the loop would never end.
    std::uint32_t state = 2463534242U;
    while (text.size() < length) {
        state ^= state << 13U;
        state ^= state >> 17U;
        state ^= state << 5U;
        // The text is also passed as a C string, which a zero byte would cut short.
        if (const auto byte = static_cast<char>(state & 0xFFU); byte != 0) {
            text += byte;
        }
    }
    return text;
}

// Copies the transform's array into a vector so that the malloc'd block can be freed here. Each
// byte of text gives two numbers, so 1024 bytes give 2048.
std::vector<std::int32_t> values_for(std::size_t length)
{
    std::srand(1);
    std::int32_t count = 0;
    std::int32_t *values = Tr4NsF0rm(random_text(length).c_str(), &count);
    std::vector<std::int32_t> copy(values, values + count);
    std::free(values);
    return copy;
}

// Owns its stream, hence no copying: two owners would close it twice.
struct NullStream {
    std::FILE *file = std::fopen("/dev/null", "w");
    NullStream(const NullStream &) = delete;
    NullStream &operator=(const NullStream &) = delete;
    NullStream() = default;
    ~NullStream()
    {
        if (file != nullptr) {
            (void)std::fclose(file);
        }
    }
};

void transform(benchmark::State &state)
{
    const std::string text = random_text(static_cast<std::size_t>(state.range(0)));
    // Seeded once, outside the loop, so later iterations carry on the rand() sequence instead of
    // repeating the same draws.
    std::srand(1);
    for (auto _ : state) {
        std::int32_t count = 0;
        std::int32_t *values = Tr4NsF0rm(text.c_str(), &count);
        benchmark::DoNotOptimize(values);
        // Freed inside the loop, so releasing the array is part of the time measured; otherwise
        // memory would grow with the iterations.
        std::free(values);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void write_line(benchmark::State &state)
{
    const std::vector<std::int32_t> values = values_for(static_cast<std::size_t>(state.range(0)));
    const NullStream null;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            write_value_line(write_to_stream, null.file, values.data(), static_cast<std::int32_t>(values.size())));
    }
    // Items are numbers, not bytes of text.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

// Both routines on the same array in the same iteration; the ratio is the
// output routine's time over printf's.
void write_line_vs_printf(benchmark::State &state)
{
    using clock = std::chrono::steady_clock;
    const std::vector<std::int32_t> values = values_for(static_cast<std::size_t>(state.range(0)));
    const NullStream null;
    clock::duration ours{};
    clock::duration printf_time{};
    for (auto _ : state) {
        const auto start = clock::now();
        benchmark::DoNotOptimize(
            write_value_line(write_to_stream, null.file, values.data(), static_cast<std::int32_t>(values.size())));
        // One reading ends the first interval and starts the second.
        const auto middle = clock::now();
        benchmark::DoNotOptimize(printf_value_line(null.file, values.data(), static_cast<std::int32_t>(values.size())));
        const auto end = clock::now();
        ours += middle - start;
        printf_time += end - middle;
        // Only the output routine's share becomes the benchmark's reported time; printf's shows in
        // the counters alone.
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ours_us"] = std::chrono::duration<double, std::micro>(ours).count() / iterations;
    state.counters["printf_us"] = std::chrono::duration<double, std::micro>(printf_time).count() / iterations;
    // Below 1 the output routine is the faster: 20 us against 100 us gives 0.2.
    state.counters["ratio"] =
        std::chrono::duration<double>(ours).count() / std::chrono::duration<double>(printf_time).count();
}

int count_text(void *user, const char * /*text*/, std::size_t length)
{
    *static_cast<std::size_t *>(user) += length;
    return 0;
}

int refuse(void * /*user*/, std::uint64_t /*line*/, const char * /*reason*/)
{
    return 1;
}

// The stream decoder on the line of a text of range(0) bytes, fed from
// memory 64 KiB at a time, as primepairs-decode reads.
void decode_line(benchmark::State &state)
{
    const std::vector<std::int32_t> values = values_for(static_cast<std::size_t>(state.range(0)));
    // Sized for the longest form of every number, then cut to the length actually written.
    std::string line(values.size() * PRIMEPAIRS_FORMAT_MAX, '\0');
    line.resize(primepairs_format(values.data(), values.size(), line.data()));
    line += '\n';
    std::size_t decoded = 0;
    primepairs_decoder *decoder = primepairs_decoder_new(count_text, refuse, &decoded);
    if (decoder == nullptr) {
        state.SkipWithError("no memory for the decoder");
        return;
    }
    constexpr std::size_t read_size = std::size_t{64} * 1024;
    for (auto _ : state) {
        // The last piece may be short: a line of 100000 bytes is fed as 65536 and then 34464.
        for (std::size_t at = 0; at < line.size(); at += read_size) {
            (void)primepairs_decoder_feed(decoder, line.data() + at, std::min(read_size, line.size() - at));
        }
        benchmark::DoNotOptimize(primepairs_decoder_finish(decoder));
    }
    primepairs_decoder_free(decoder);
    // The count runs over all iterations, two numbers to a byte: 2048 values over 10 iterations
    // must give 10240. A refused line adds nothing, so it shows up here.
    if (decoded != static_cast<std::size_t>(state.iterations()) * values.size() / 2) {
        state.SkipWithError("the line did not decode");
    }
    // Counts the bytes of the formatted line, not of the decoded text.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(line.size())));
}

// The generator's encoder on range(0) bytes of random text, a block at a
// time, as primepairs-encode encodes a line.
void encode_text(benchmark::State &state)
{
    const std::string text = random_text(static_cast<std::size_t>(state.range(0)));
    std::string out(PRIMEPAIRS_ENCODE_TEXT_MAX(text.size()), '\0');
    primepairs_random random;
    primepairs_random_seed(&random, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(primepairs_encode_text(&random, text.data(), text.size(), out.data()));
        // Makes the compiler treat the bytes in out as read, so their writes can't be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(text.size())));
}

} // namespace

// 131071 leaves room for the terminating NUL within Linux's 131072 bytes for one argument.
BENCHMARK(transform)->Arg(1)->Arg(1024)->Arg(131071);
BENCHMARK(write_line)->Arg(1)->Arg(1024)->Arg(131071);
// UseManualTime makes the library take the time set in each iteration.
BENCHMARK(write_line_vs_printf)->Arg(1024)->Arg(131071)->UseManualTime();
BENCHMARK(decode_line)->Arg(1024)->Arg(131071);
BENCHMARK(encode_text)->Arg(100)->Arg(131072);

BENCHMARK_MAIN();
