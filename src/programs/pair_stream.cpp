#include "pair_stream.h"

#include "threads.h"

#include <primepairs/random.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// Blocks are claimed, and the count of pairs before each worked out, under
// the stream's lock, which the claims take in the jobs' order; a job finds
// its pairs without it where they are drawn, and waits for a block on the
// block's own lock.  Every atomic is sequentially consistent: a waiter's
// count and the news it waits for are each written before the other is
// read, with a full fence between where the news is a plain store
// (threads.h says why).
namespace {

struct Block {
    std::uint8_t *pairs = nullptr; // the pairs it keeps, in order
    Lock *news = nullptr;          // its own lock, and its first condition: drawn
    std::atomic<unsigned> waiters{0};
    std::atomic<bool> drawn{false};
    std::size_t kept = 0;    // once drawn
    std::uint64_t first = 0; // the pairs of the blocks before it, once known
};

} // namespace

// Block b is held in blocks[b % held] from its claim to its release.
struct PairStream {
    std::uint32_t seed = 1;
    std::size_t attempts = 0;
    std::size_t likely = 0; // a count a block keeps but for a chance of about one in 30,000
    unsigned held = 0;
    Block *blocks = nullptr;
    Lock *lock = nullptr; // its first condition: a block was released
    std::atomic<unsigned> claims_waiting{0};
    std::atomic<std::uint64_t> release_until{0}; // no job needs the pairs before
    // Under the lock.
    std::uint64_t claimed = 0;  // blocks claimed
    std::uint64_t known = 0;    // blocks drawn, every one before them too
    std::uint64_t released = 0; // blocks released
    // Written under the lock: the pairs of the blocks known, and so where
    // each of them starts.
    std::atomic<std::uint64_t> known_kept{0};
};

namespace {

Block &block_of(const PairStream &s, std::uint64_t block)
{
    return s.blocks[block % s.held];
}

// With the lock taken: frees the blocks no job needs.
void release_unneeded(PairStream &s)
{
    const std::uint64_t until = s.release_until.load();
    while (s.released < s.known && block_of(s, s.released).first + block_of(s, s.released).kept <= until) {
        ++s.released;
    }
}

// With the lock taken: claims the next block, once one can be held.
std::uint64_t claim_next(PairStream &s)
{
    for (;;) {
        release_unneeded(s);
        if (s.claimed - s.released < s.held) {
            break;
        }
        // Said before looking again, so that a release after the look
        // takes the lock to tell.
        s.claims_waiting.fetch_add(1);
        release_unneeded(s);
        if (s.claimed - s.released >= s.held) {
            lock_wait(*s.lock, 0);
        }
        s.claims_waiting.fetch_sub(1);
    }
    block_of(s, s.claimed).drawn.store(false);
    return s.claimed++;
}

// Waits until block is drawn.
void wait_drawn(Block &b)
{
    if (b.drawn.load()) {
        return;
    }
    lock_take(*b.news);
    b.waiters.fetch_add(1);
    while (!b.drawn.load()) {
        lock_wait(*b.news, 0);
    }
    b.waiters.fetch_sub(1);
    lock_give(*b.news);
}

} // namespace

PairStream *pair_stream_open(std::uint32_t seed, std::size_t attempts, unsigned blocks)
{
    void *memory = std::malloc(sizeof(PairStream));
    if (memory == nullptr) {
        return nullptr;
    }
    auto *s = new (memory) PairStream;
    s->seed = seed;
    s->attempts = attempts;
    // Nine attempts in ten are kept; four standard deviations fewer.
    const double spread = 4.0 * std::sqrt(0.09 * static_cast<double>(attempts));
    s->likely = std::max<std::size_t>(1, static_cast<std::size_t>(0.9 * static_cast<double>(attempts) - spread));
    s->held = blocks;
    s->lock = lock_open();
    s->blocks = static_cast<Block *>(std::calloc(blocks, sizeof(Block)));
    bool whole = s->lock != nullptr && s->blocks != nullptr;
    for (unsigned i = 0; s->blocks != nullptr && i < blocks; ++i) {
        new (&s->blocks[i]) Block;
        Block &b = s->blocks[i];
        b.pairs = whole ? static_cast<std::uint8_t *>(std::malloc(attempts)) : nullptr;
        b.news = whole ? lock_open() : nullptr;
        whole = whole && b.pairs != nullptr && b.news != nullptr;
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
        lock_close(stream->blocks[i].news);
        stream->blocks[i].~Block();
    }
    std::free(stream->blocks);
    lock_close(stream->lock);
    stream->~PairStream();
    std::free(stream);
}

Claim pair_stream_claim(PairStream &s, std::uint64_t needed)
{
    lock_take(*s.lock);
    std::uint64_t likely = s.known_kept.load();
    for (std::uint64_t b = s.known; b < s.claimed; ++b) {
        const Block &block = block_of(s, b);
        likely += block.drawn.load() ? block.kept : s.likely;
    }
    Claim claim{s.claimed, s.claimed};
    while (likely < needed) {
        claim.end = claim_next(s) + 1;
        likely += s.likely;
    }
    lock_give(*s.lock);
    return claim;
}

namespace {

// Draws block into its room from random, which stands at its first
// attempt, and makes it known.
void draw_block(PairStream &s, primepairs_random &random, std::uint64_t block)
{
    Block &b = block_of(s, block);
    const std::size_t kept = primepairs_random_attempts(&random, s.attempts, b.pairs);
    lock_take(*s.lock);
    b.kept = kept;
    b.drawn.store(true);
    std::uint64_t known_kept = s.known_kept.load();
    while (s.known < s.claimed && block_of(s, s.known).drawn.load()) {
        Block &next = block_of(s, s.known);
        next.first = known_kept;
        known_kept += next.kept;
        ++s.known;
    }
    s.known_kept.store(known_kept);
    lock_give(*s.lock);
    fence_between_news_and_waiters();
    if (b.waiters.load() != 0) {
        lock_take(*b.news);
        lock_broadcast(*b.news, 0);
        lock_give(*b.news);
    }
}

} // namespace

void pair_stream_draw(PairStream &s, Claim claim)
{
    if (claim.first == claim.end) {
        return;
    }
    // One jump to the first; each block after it starts where the last ended.
    primepairs_random random;
    primepairs_random_seek(&random, s.seed, 2 * s.attempts * claim.first);
    for (std::uint64_t block = claim.first; block != claim.end; ++block) {
        draw_block(s, random, block);
    }
}

void pair_stream_take(PairStream &s, std::uint64_t from, std::size_t count, std::uint8_t *pairs)
{
    if (count == 0) {
        return; // past the blocks known, maybe: no block holds it
    }
    while (s.known_kept.load() < from + count) {
        lock_take(*s.lock);
        if (s.known_kept.load() >= from + count) {
            lock_give(*s.lock);
            break;
        }
        if (s.known == s.claimed) {
            // Fewer kept than was likely: one block more, drawn here.
            const std::uint64_t block = claim_next(s);
            lock_give(*s.lock);
            pair_stream_draw(s, Claim{block, block + 1});
        } else {
            Block &first_undrawn = block_of(s, s.known);
            lock_give(*s.lock);
            wait_drawn(first_undrawn);
        }
    }
    // The blocks that hold them are known, and stay until this job is out:
    // they are read without the lock.
    lock_take(*s.lock);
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
    s.release_until.store(until);
    fence_between_news_and_waiters();
    if (s.claims_waiting.load() != 0) {
        lock_take(*s.lock);
        lock_broadcast(*s.lock, 0);
        lock_give(*s.lock);
    }
}
