// The public stream decoder run over bytes fed in pieces, with what its
// callbacks were called with recorded: shared by the unit tests and the
// fuzz targets.
#ifndef PRIMEPAIRS_TESTS_DECODING_H
#define PRIMEPAIRS_TESTS_DECODING_H

#include "cpu_paths.h"
#include "decode_path.h"

#include <primepairs/decode.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// What the callbacks were called with: texts, and refusals as
// primepairs-decode words them for an input named "in".  With the plain
// constructor every text is followed by a newline; with pieces, a newline
// follows exactly the lines that ended with LF, as primepairs-decode
// writes them.
struct Decoded {
    std::string out;
    std::string err;
    std::uint64_t lines = 0;   // calls that ended a line: texts and refusals
    std::uint64_t refused = 0; // refusals
    std::uint64_t pieces = 0;  // pieces that more followed
    std::uint64_t longest_piece = 0;
    primepairs_feed_status status = PRIMEPAIRS_FEED_OK;
    int stop_after = -1;    // the call that returns nonzero, counted from 0; -1 for none
    char terminator = '\n'; // what pieces end a line with LF with, as -z makes it NUL

    bool operator==(const Decoded &other) const
    {
        return out == other.out && err == other.err && lines == other.lines && refused == other.refused &&
               status == other.status;
    }
};

inline int stop_here(const Decoded &d)
{
    return d.stop_after >= 0 && d.lines + d.pieces == static_cast<std::uint64_t>(d.stop_after) + 1 ? 1 : 0;
}

inline int record_text(void *user, const char *text, std::size_t length)
{
    auto &d = *static_cast<Decoded *>(user);
    d.out.append(text, length).append("\n");
    ++d.lines;
    return stop_here(d);
}

inline int record_piece(void *user, const char *text, std::size_t length, primepairs_piece_end end)
{
    auto &d = *static_cast<Decoded *>(user);
    d.out.append(text, length);
    d.longest_piece = std::max<std::uint64_t>(d.longest_piece, length);
    if (end == PRIMEPAIRS_PIECE_MORE) {
        ++d.pieces;
    } else {
        if (end == PRIMEPAIRS_PIECE_LINE_END) {
            d.out += d.terminator;
        }
        ++d.lines;
    }
    return stop_here(d);
}

inline int record_refusal(void *user, std::uint64_t line, const char *reason)
{
    auto &d = *static_cast<Decoded *>(user);
    d.err += "primepairs-decode: in:" + std::to_string(line) + ": " + reason + "\n";
    ++d.lines;
    ++d.refused;
    return stop_here(d);
}

// How a decoder is made: the plain constructor, or pieces past a bound;
// the fastest path the CPU has for good pairs, or the one given.
struct DecoderKind {
    bool pieces = false;
    std::size_t hold = PRIMEPAIRS_HOLD_ALL;
    char terminator = '\n';
    bool fastest = true;
    primepairs_detail::InstructionSet path = primepairs_detail::InstructionSet::plain;
};

inline primepairs_decoder *new_decoder(const DecoderKind &kind, Decoded &d)
{
    primepairs_decoder *decoder = kind.pieces
                                      ? primepairs_decoder_new_pieces(record_piece, record_refusal, &d, kind.hold)
                                      : primepairs_decoder_new(record_text, record_refusal, &d);
    if (decoder != nullptr && !kind.fastest) {
        primepairs_detail::set_decode_path(decoder, kind.path);
    }
    return decoder;
}

// A vector path's pairs, as the decoder takes them on that path.
inline primepairs_detail::PairRun take_pairs_on(primepairs_detail::InstructionSet path, const char *p, const char *end,
                                                char *text, std::size_t room)
{
    return primepairs_detail::cpu_paths_for(path).take_pairs(p, end, text, room);
}

// The paths this CPU has whose decoders take pairs many bytes at a time,
// whichever PRIMEPAIRS_CPU forces on the library.
inline std::vector<primepairs_detail::InstructionSet> vector_paths()
{
    std::vector<primepairs_detail::InstructionSet> paths;
    for (const primepairs_detail::CpuPaths &row : primepairs_detail::cpu_path_table()) {
        if (row.take_pairs != nullptr && row.cpu_has()) {
            paths.push_back(row.set);
        }
    }
    return paths;
}

// The row of a path this build has, whether the machine has it or not.
inline const primepairs_detail::CpuPaths &path_row(primepairs_detail::InstructionSet path)
{
    for (const primepairs_detail::CpuPaths &row : primepairs_detail::cpu_path_table()) {
        if (row.set == path) {
            return row;
        }
    }
    return primepairs_detail::cpu_path_table().front();
}

// The paths this build has whose decoders take pairs many bytes at a time,
// whether the machine has them or not.
inline std::vector<primepairs_detail::InstructionSet> build_vector_paths()
{
    std::vector<primepairs_detail::InstructionSet> paths;
    for (const primepairs_detail::CpuPaths &row : primepairs_detail::cpu_path_table()) {
        if (row.take_pairs != nullptr) {
            paths.push_back(row.set);
        }
    }
    return paths;
}

// A path's name, as PRIMEPAIRS_CPU names it.
inline const char *path_name(primepairs_detail::InstructionSet path)
{
    return primepairs_detail::cpu_paths_for(path).name;
}

// Feeds input in pieces of the sizes next_size() gives (at least 1), then
// finishes.
template <typename NextSize>
Decoded decode_in_pieces(std::string_view input, NextSize next_size, const DecoderKind &kind = {}, int stop_after = -1)
{
    Decoded d;
    d.stop_after = stop_after;
    d.terminator = kind.terminator;
    primepairs_decoder *decoder = new_decoder(kind, d);
    if (decoder == nullptr) {
        std::abort();
    }
    for (std::size_t at = 0; at < input.size() && d.status == PRIMEPAIRS_FEED_OK;) {
        const std::size_t size = std::min<std::size_t>(next_size(), input.size() - at);
        d.status = primepairs_decoder_feed(decoder, input.data() + at, size);
        at += size;
    }
    const primepairs_feed_status finished = primepairs_decoder_finish(decoder);
    d.status = d.status == PRIMEPAIRS_FEED_OK ? finished : d.status;
    primepairs_decoder_free(decoder);
    return d;
}

// Feeds bytes in pieces whose sizes are taken in turn from splits (each 1
// to 256 bytes), or whole when there are none.
inline Decoded decode_bytes(std::string_view bytes, std::string_view splits = {}, const DecoderKind &kind = {})
{
    std::size_t next = 0;
    return decode_in_pieces(
        bytes,
        [&] {
            if (splits.empty()) {
                return bytes.size() + 1;
            }
            const std::size_t size = std::size_t{static_cast<unsigned char>(splits[next])} + 1;
            next = (next + 1) % splits.size();
            return size;
        },
        kind);
}

#endif
