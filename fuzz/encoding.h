// The encoder's stream code run over bytes in memory, fed in pieces: what
// the fuzz targets that encode share.
#ifndef PRIMEPAIRS_FUZZ_ENCODING_H
#define PRIMEPAIRS_FUZZ_ENCODING_H

#include "line_encoder.h"
#include "output.h"

#include <primepairs/random.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

inline int append_to_string(void *context, const char *bytes, std::size_t size)
{
    static_cast<std::string *>(context)->append(bytes, size);
    return 0;
}

// Encodes input as primepairs-encode does with --seed=seed (and -z when the
// delimiter is NUL), fed in pieces whose sizes are taken in turn from
// splits (each 1 to 256 bytes), or whole when there are none.
inline std::string encode_stream(std::string_view input, char delimiter, std::string_view splits, std::uint32_t seed)
{
    std::string encoded;
    auto *encoder = new LineEncoder;
    encoder->out = output_open(encode_output_size, append_to_string, &encoded);
    encoder->delimiter = delimiter;
    primepairs_random_seed(&encoder->random, seed);
    if (encoder->out == nullptr) {
        std::abort();
    }
    std::size_t next_split = 0;
    for (std::size_t at = 0; at < input.size();) {
        std::size_t piece = input.size() - at;
        if (!splits.empty()) {
            piece = std::min<std::size_t>(piece, std::size_t{static_cast<unsigned char>(splits[next_split])} + 1);
            next_split = (next_split + 1) % splits.size();
        }
        if (!encode_bytes(*encoder, input.data() + at, piece)) {
            std::abort();
        }
        at += piece;
    }
    if (!encode_end(*encoder) || !output_flush_all(*encoder->out)) {
        std::abort();
    }
    output_close(encoder->out);
    delete encoder;
    return encoded;
}

#endif
