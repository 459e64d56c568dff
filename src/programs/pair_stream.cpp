#include "pair_stream.h"

#include "threads.h"

#include <primepairs/random.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Block {
    std::uint8_t *pairs = nullptr; // the pairs it keeps, in order
    Condition *drawn_news = nullptr;
    bool drawn = false;      // under the lock, as the rest
    std::size_t kept = 0;    // once drawn
    std::uint64_t first = 0; // the pairs of the blocks before it, once they are drawn
};

} // namespace

// Block b is held in blocks[b % held] from its claim to its release.
struct PairStream {
    std::uint32_t seed = 1;
    std::size_t attempts = 0;
    std::size_t likely = 0; // a count a block keeps but for a chance of about one in 30,000
    unsigned held = 0;
    Block *blocks = nullptr;
    Lock *lock = nullptr;
    Condition *freed = nullptr; // a block was released
    // The rest under the lock.
    std::uint64_t claimed = 0;    // blocks claimed
    std::uint64_t known = 0;      // blocks drawn, every one before them too
    std::uint64_t known_kept = 0; // the pairs of those
    std::uint64_t released = 0;   // blocks released
};

namespace {

Block &block_of(PairStream &s, std::uint64_t block)
{
    return s.blocks[block % s.held];
}

// With the lock taken: claims the next block, once one can be held.
std::uint64_t claim_next(PairStream &s)
{
    while (s.claimed - s.released >= s.held) {
        condition_wait(*s.freed, *s.lock);
    }
    block_of(s, s.claimed).drawn = false;
    return s.claimed++;
}

} // namespace

PairStream *pair_stream_open(std::uint32_t seed, std::size_t attempts, unsigned blocks)
{
    auto *s = static_cast<PairStream *>(std::calloc(1, sizeof(PairStream)));
    if (s == nullptr) {
        return nullptr;
    }
    *s = PairStream{};
    s->seed = seed;
    s->attempts = attempts;
    // Nine attempts in ten are kept; four standard deviations fewer.
    const double spread = 4.0 * std::sqrt(0.09 * static_cast<double>(attempts));
    s->likely = std::max<std::size_t>(1, static_cast<std::size_t>(0.9 * static_cast<double>(attempts) - spread));
    s->held = blocks;
    s->lock = lock_open();
    s->freed = condition_open();
    s->blocks = static_cast<Block *>(std::calloc(blocks, sizeof(Block)));
    bool whole = s->lock != nullptr && s->freed != nullptr && s->blocks != nullptr;
    for (unsigned i = 0; whole && i < blocks; ++i) {
        s->blocks[i] = Block{};
        s->blocks[i].pairs = static_cast<std::uint8_t *>(std::malloc(attempts));
        s->blocks[i].drawn_news = condition_open();
        whole = s->blocks[i].pairs != nullptr && s->blocks[i].drawn_news != nullptr;
    }
    if (!whole) {
        pair_stream_close(s);
        return nullptr;
    }
    return s;
}

void pair_stream_close(PairStream *stream)
{
    if (stream == nullptr) {
        return;
    }
    for (unsigned i = 0; stream->blocks != nullptr && i < stream->held; ++i) {
        std::free(stream->blocks[i].pairs);
        condition_close(stream->blocks[i].drawn_news);
    }
    std::free(stream->blocks);
    condition_close(stream->freed);
    lock_close(stream->lock);
    std::free(stream);
}

Claim pair_stream_claim(PairStream &s, std::uint64_t needed)
{
    lock_take(*s.lock);
    std::uint64_t likely = s.known_kept;
    for (std::uint64_t b = s.known; b < s.claimed; ++b) {
        const Block &block = block_of(s, b);
        likely += block.drawn ? block.kept : s.likely;
    }
    Claim claim{s.claimed, s.claimed};
    while (likely < needed) {
        claim.end = claim_next(s) + 1;
        likely += s.likely;
    }
    lock_give(*s.lock);
    return claim;
}

void pair_stream_draw(PairStream &s, std::uint64_t block)
{
    Block &b = block_of(s, block);
    primepairs_random random;
    primepairs_random_seek(&random, s.seed, 2 * s.attempts * block);
    const std::size_t kept = primepairs_random_attempts(&random, s.attempts, b.pairs);
    lock_take(*s.lock);
    b.kept = kept;
    b.drawn = true;
    while (s.known < s.claimed && block_of(s, s.known).drawn) {
        Block &next = block_of(s, s.known);
        next.first = s.known_kept;
        s.known_kept += next.kept;
        ++s.known;
    }
    condition_broadcast(*b.drawn_news);
    lock_give(*s.lock);
}

void pair_stream_take(PairStream &s, std::uint64_t from, std::size_t count, std::uint8_t *pairs)
{
    lock_take(*s.lock);
    while (s.known_kept < from + count) {
        if (s.known == s.claimed) {
            // Fewer kept than was likely: one block more, drawn here.
            const std::uint64_t block = claim_next(s);
            lock_give(*s.lock);
            pair_stream_draw(s, block);
            lock_take(*s.lock);
        } else {
            condition_wait(*block_of(s, s.known).drawn_news, *s.lock);
        }
    }
    // The blocks that hold them stay until this job is out: they are read
    // without the lock.
    std::uint64_t block = s.released;
    while (block_of(s, block).first + block_of(s, block).kept <= from) {
        ++block;
    }
    lock_give(*s.lock);
    while (count != 0) {
        const Block &b = block_of(s, block++);
        const auto at = static_cast<std::size_t>(from - b.first);
        const std::size_t some = std::min(count, b.kept - at);
        std::memcpy(pairs, b.pairs + at, some);
        pairs += some;
        from += some;
        count -= some;
    }
}

void pair_stream_release(PairStream &s, std::uint64_t until)
{
    lock_take(*s.lock);
    const std::uint64_t before = s.released;
    while (s.released < s.known && block_of(s, s.released).first + block_of(s, s.released).kept <= until) {
        ++s.released;
    }
    if (s.released != before) {
        condition_broadcast(*s.freed);
    }
    lock_give(*s.lock);
}
