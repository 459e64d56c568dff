// The generator's vector paths against their plain ones.  Any words, as
// many as whole rounds of 32 hold, must draw the same table indices and the
// same flags of equal neighbours (but the last, which is unspecified); and
// from any last words drawn, batch after batch must hold the same words.
#include "cpu_paths.h"
#include "draw_index.h"
#include "generate.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check_indices(const std::uint8_t *data, std::size_t size)
{
    // The input's words, then zeros to a whole round.
    std::vector<std::uint32_t> words((size / sizeof(std::uint32_t) + 31) / 32 * 32 + 32);
    std::memcpy(words.data(), data, size / sizeof(std::uint32_t) * sizeof(std::uint32_t));
    const std::size_t count = words.size();
    std::vector<std::uint8_t> plain(2 * count);
    std::vector<std::uint8_t> vector(2 * count);
    primepairs_detail::draw_indices_plain(words.data(), plain.data(), count);
    primepairs_detail::cpu_paths_for(primepairs_detail::InstructionSet::avx2)
        .draw_indices(words.data(), vector.data(), count);
    if (std::memcmp(plain.data(), vector.data(), 2 * count - 1) != 0) {
        std::abort();
    }
}

void check_batches(const std::uint8_t *data, std::size_t size)
{
    using primepairs_detail::generator_batch;
    using primepairs_detail::generator_lag;
    using Words = std::array<std::uint32_t, generator_lag + generator_batch>;
    // The input's first words as the last drawn, zeros after them.
    Words start{};
    std::memcpy(start.data() + generator_batch, data, std::min(size, generator_lag * sizeof(std::uint32_t)));
    using primepairs_detail::InstructionSet;
    for (const InstructionSet set : {InstructionSet::sse2, InstructionSet::avx2}) {
        const primepairs_detail::NextBatch next_batch = primepairs_detail::cpu_paths_for(set).next_batch;
        Words expected = start;
        Words vector = start;
        for (int batch = 0; batch < 3; ++batch) {
            primepairs_detail::next_batch_plain(expected.data());
            next_batch(vector.data());
            if (!std::equal(expected.begin() + generator_lag, expected.end(), vector.begin() + generator_lag)) {
                std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Where the CPU lacks AVX2, the lists asked for are the plain ones.
    check_indices(data, size);
    check_batches(data, size);
    return 0;
}
