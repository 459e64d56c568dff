// The generator's vector paths against their plain ones.  Any words, as
// many as whole rounds of 32 hold, must draw the same table indices and the
// same flags of equal neighbours (but the last, which is unspecified); and
// from any last words drawn, batch after batch must hold the same words;
// and of any attempts, the pairs kept must be those one at a time keeps.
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

// Of 32 attempts, the input's bytes as indices (modulo 10, so that many
// are equal) and the flags the index draw gives them, the vector path
// keeps the pairs one at a time would.
void check_kept(const std::uint8_t *data, std::size_t size)
{
    const primepairs_detail::KeepPairs keep = primepairs_detail::cpu_paths().keep_pairs;
    if (keep == nullptr) {
        return;
    }
    std::array<std::uint8_t, 128> draws{};
    for (std::size_t i = 0; i < 64; ++i) {
        draws[i] = i < size ? static_cast<std::uint8_t>(data[i] % 10) : 0;
    }
    std::array<std::uint8_t, 32> expected{};
    std::size_t count = 0;
    for (std::size_t i = 0; i < 64; i += 2) {
        draws[64 + i] = draws[i] != draws[i + 1] ? 1 : 0;
        if (draws[64 + i] != 0) {
            expected[count++] = static_cast<std::uint8_t>(draws[i] | draws[i + 1] << 4U);
        }
    }
    std::array<std::uint8_t, 32> kept{};
    if (keep(draws.data(), 64, kept.data()) != count ||
        !std::equal(kept.begin(), kept.begin() + count, expected.begin())) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Where the CPU lacks AVX2, the lists asked for are the plain ones.
    check_indices(data, size);
    check_batches(data, size);
    check_kept(data, size);
    return 0;
}
