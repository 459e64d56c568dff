// The encoder's pairs drawn by many threads at once.  The pair of the m-th
// byte that is not a delimiter is the m-th attempt kept, whatever the text,
// and the generator can start at any draw (primepairs_random_seek): so the
// attempts are cut into blocks of a fixed number, any thread draws any
// block, and the count each block keeps, summed in order, says which
// block holds a byte's pair.  Blocks are claimed in the jobs' order as far
// as the pairs they will need can be told, drawn by whoever claimed them,
// and freed once every job that needs them is out.
#ifndef PRIMEPAIRS_PAIR_STREAM_H
#define PRIMEPAIRS_PAIR_STREAM_H

#include <cstddef>
#include <cstdint>

struct PairStream;

// Blocks of attempts attempts from seed, at most blocks of them held at
// once; a null pointer when there is no memory.
PairStream *pair_stream_open(std::uint32_t seed, std::size_t attempts, unsigned blocks);
void pair_stream_close(PairStream *stream);

// The blocks a job claims: [first, end), drawn by the job.
struct Claim {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

// In the jobs' order: the jobs so far need the first needed pairs in all.
// Claims as many blocks more as will hold them, by the count the blocks
// drawn kept and a count a little under the likely one for those not yet
// drawn.  Waits while every block is held.
Claim pair_stream_claim(PairStream &stream, std::uint64_t needed);

// Draws the blocks claimed.
void pair_stream_draw(PairStream &stream, Claim claim);

// Copies pairs [from, from + count) into pairs once the blocks that hold
// them are drawn, claiming and drawing here any that no one has claimed.
void pair_stream_take(PairStream &stream, std::uint64_t from, std::size_t count, std::uint8_t *pairs);

// In the jobs' order: no job needs the pairs before until again.
void pair_stream_release(PairStream &stream, std::uint64_t until);

#endif
