// primepairs-decode --when's state between its parts: the lines read and
// not yet answered, the chains of seeds that follow a file's lines, and
// the line being read (when_lines: reading lines and batches; when_chains:
// the chains; when_answers: answering them).
#ifndef PRIMEPAIRS_WHEN_STATE_H
#define PRIMEPAIRS_WHEN_STATE_H

#include "output.h"
#include "when.h"

#include <primepairs/decode.h>
#include <primepairs/random.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The seeds a line's answer lists; its count says how many made it.
inline constexpr std::size_t seeds_listed = 8;
// The seeds whose generators follow a file's lines, to tell the lines that
// continue them; a chain of more is searched again joined with the lines
// after it, as one line.
inline constexpr std::size_t seeds_followed = 64;
// The lines before a line that a chain of too many seeds to follow may
// span, as many at most: lines of bytes 0 alone, and lines whose pairs are
// few enough that the window may hold more than a quarter of
// seeds_followed seeds that make them.
// They are searched joined with the line, with the lines' own.
inline constexpr std::size_t joined_lines = 8;
// A batch of lines searched in one pass: as many lines, or values, at most.
inline constexpr std::size_t batch_lines = 16384;
inline constexpr std::size_t batch_values = std::size_t{4} << 20U;
// A line of more values is long: its first long_values are searched as
// soon as they are read, with the lines before it, and the seeds that make
// them are followed through the rest of it as it comes, so that memory
// stays within bounds whatever the line's length.
inline constexpr std::size_t long_values = std::size_t{1} << 17U;

enum class Kind : unsigned char { good, any, refused };

// A line read: where it is, what the decoder made of it, and its values
// and text where it is good.
struct Line {
    std::size_t file = 0;
    std::uint64_t number = 0;
    Kind kind = Kind::good;
    std::string reason;
    std::vector<std::int32_t> values;
    std::string text;
    std::size_t pairs_shown = 0; // its pairs that show primes
};

// The seeds that make the lines of a file from one of them on, each after
// the one before from the same generator: a run of primepairs-encode.
struct SubChain {
    std::uint64_t start = 0; // the first line's place among all lines read
    std::uint64_t count = 0;
    bool every_seed = false;                   // it starts with lines of bytes 0 alone
    std::vector<std::uint32_t> seeds;          // the first of them
    std::vector<primepairs_random> generators; // each seed's, past the lines, when all are known
    std::string text;                          // the lines' bytes, while they are not
};

// A search of the batch: a line, or lines of a file joined.
struct Wanted {
    std::uint64_t start;              // the place of the first line joined
    std::uint64_t end;                // and of the last
    std::vector<std::int32_t> joined; // the lines' values, where they are many
};

struct When {
    const WhenOptions *options = nullptr;
    Output *out = nullptr;
    primepairs_decoder *decoder = nullptr;
    std::vector<std::string> files;
    std::uint64_t line = 0; // in the file
    // The line being read: its values so far, and the end of its bytes
    // that may be the start of a number; what the decoder made of it.
    std::vector<std::int32_t> values;
    std::string carry;
    std::string text;
    std::string reason;
    // A long line: the seeds that make it so far, each with its generator
    // past its values, and the chain it goes on from.
    struct Candidate {
        std::uint32_t seed;
        std::uint64_t start;
        primepairs_random generator;
    };
    std::vector<Candidate> candidates;
    // The lines read and not yet answered, the place of the first of them
    // among all lines read, and the values among them.
    std::vector<Line> batch;
    std::uint64_t batch_start = 0;
    std::size_t batch_value_count = 0;
    // The last lines of the file answered, for the chains' searches.
    std::vector<Line> tail;
    std::vector<SubChain> chains;
    std::uint64_t chain_file = 0;
    bool name_lines = false; // more than one input: answers start with its name
    bool in_line = false;
    bool good = false;
    bool long_line = false;
    bool keep_whole = false; // a long line whose seeds are too many to follow
    bool refused = false;
    bool interrupted = false;
    bool out_of_memory = false;
    bool answering = false; // in answer_batch
    // Room held from the start and let go where memory runs out, so that
    // the lines read before are answered: a search's work and its answers.
    std::unique_ptr<char[]> reserve;
};

#endif
