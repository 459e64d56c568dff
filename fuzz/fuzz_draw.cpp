// The generator's vector paths against their plain ones.  Any words, as
// many as whole rounds of 32 hold, must draw the same table indices and the
// same flags of equal neighbours (but the last, which is unspecified); and
// from any last words drawn, batch after batch must hold the same words;
// and of any attempts, the pairs kept must be those one at a time keeps.
// And the jumps against the draws: from any seed and any count of draws,
// a seek and blocks of attempts after it must keep what the values drawn
// one at a time keep, and far on, a seek and k draws must be the seek k
// further.
#include "cpu_paths.h"
#include "draw_index.h"
#include "generate.h"

#include <primepairs/random.h>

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
    const primepairs_detail::KeepPairs keep =
        primepairs_detail::cpu_paths_for(primepairs_detail::widest_instruction_set()).keep_pairs;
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

// The pairs kept of attempts made from the state's values one at a time.
std::vector<std::uint8_t> kept_by_draws(primepairs_random &state, std::size_t attempts)
{
    std::vector<std::uint8_t> kept;
    for (std::size_t i = 0; i < attempts; ++i) {
        const std::int32_t first = primepairs_random_next(&state) % 10;
        const std::int32_t second = primepairs_random_next(&state) % 10;
        if (first != second) {
            kept.push_back(static_cast<std::uint8_t>(first | second << 4));
        }
    }
    return kept;
}

// Attempts into a room with guard bytes after it, which no pair (both
// indices below 10) writes as 0xEE: the pairs kept, or an abort where the
// attempts wrote past their room or kept more than they made.
std::vector<std::uint8_t> attempts_in_room(primepairs_random &state, std::size_t attempts)
{
    constexpr std::size_t guard = 64;
    std::vector<std::uint8_t> room(attempts + guard, 0xEE);
    const std::size_t kept = primepairs_random_attempts(&state, attempts, room.data());
    if (kept > attempts || std::count(room.begin() + static_cast<std::ptrdiff_t>(attempts), room.end(),
                                      std::uint8_t{0xEE}) != static_cast<std::ptrdiff_t>(guard)) {
        std::abort();
    }
    room.resize(kept);
    return room;
}

// The input's first bytes, zeros after them: a seed, a count of draws below
// 2^16 to seek, a far count and a step below 512, then blocks of up to 511
// attempts, each with a flag to draw a value alone after it, which leaves
// the next block on the other parity of draws.
void check_seek(const std::uint8_t *data, std::size_t size)
{
    std::array<std::uint8_t, 16> head{};
    std::memcpy(head.data(), data, std::min(size, head.size()));
    std::uint32_t seed = 0;
    std::uint16_t near = 0;
    std::uint64_t far = 0;
    std::uint16_t step = 0;
    std::memcpy(&seed, head.data(), sizeof seed);
    std::memcpy(&near, head.data() + 4, sizeof near);
    std::memcpy(&far, head.data() + 6, sizeof far);
    std::memcpy(&step, head.data() + 14, sizeof step);

    primepairs_random drawing;
    primepairs_random_seed(&drawing, seed);
    for (std::uint32_t i = 0; i < near; ++i) {
        (void)primepairs_random_next(&drawing);
    }
    primepairs_random sought;
    primepairs_random_seek(&sought, seed, near);
    std::uint64_t drawn = near;
    for (std::size_t at = head.size(); at + 2 <= size && at < head.size() + 2 * 16; at += 2) {
        const std::size_t attempts = (data[at] | (data[at + 1] & 1U) << 8U);
        if (attempts_in_room(sought, attempts) != kept_by_draws(drawing, attempts)) {
            std::abort();
        }
        drawn += 2 * attempts;
        if ((data[at + 1] & 2U) != 0) {
            (void)primepairs_random_next(&sought);
            (void)primepairs_random_next(&drawing);
            ++drawn;
        }
    }
    // Where the blocks end, and where a seek to there starts, the draws go on alike.
    primepairs_random after;
    primepairs_random_seek(&after, seed, drawn);
    for (int i = 0; i < 3; ++i) {
        const std::int32_t expected = primepairs_random_next(&drawing);
        if (primepairs_random_next(&sought) != expected || primepairs_random_next(&after) != expected) {
            std::abort();
        }
    }

    const std::uint64_t k = step % 512U;
    far = std::min(far, ~std::uint64_t{0} - k);
    primepairs_random before;
    primepairs_random_seek(&before, seed, far);
    primepairs_random attempting = before;
    for (std::uint64_t i = 0; i < k; ++i) {
        (void)primepairs_random_next(&before);
    }
    primepairs_random there;
    primepairs_random_seek(&there, seed, far + k);
    for (int i = 0; i < 200; ++i) {
        if (primepairs_random_next(&before) != primepairs_random_next(&there)) {
            std::abort();
        }
    }
    primepairs_random attempting_by_draws = attempting;
    if (attempts_in_room(attempting, k) != kept_by_draws(attempting_by_draws, k)) {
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
    check_seek(data, size);
    return 0;
}
