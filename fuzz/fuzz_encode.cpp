// Any bytes through the encoder's stream code, fed in pieces, then through
// the public stream decoder: every line without a NUL comes back exact,
// every line with one is refused by the encoder, naming its line and the
// NUL's column, and whatever of it went out is refused by the decoder.
//
// The first byte's top bit chooses -z framing (lines end at NUL); its low
// four bits count the bytes after it that give the pieces' sizes, in turn;
// the rest is the input.  The fifth and sixth bytes, if any, seed rand().
#include "line_encoder.h"

#include <primepairs/decode.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

int append_to(void *context, const char *bytes, std::size_t size)
{
    static_cast<std::string *>(context)->append(bytes, size);
    return 0;
}

struct Seen {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> nuls; // the encoder's refusals: line, column
    std::vector<std::string> texts;                            // the decoder's texts
    std::uint64_t refused = 0;                                 // the decoder's refusals
};

bool on_nul(void *context, std::uint64_t line, std::uint64_t column)
{
    static_cast<Seen *>(context)->nuls.emplace_back(line, column);
    return true;
}

int on_text(void *context, const char *text, std::size_t length)
{
    static_cast<Seen *>(context)->texts.emplace_back(text, length);
    return 0;
}

int on_refusal(void *context, std::uint64_t /*line*/, const char * /*reason*/)
{
    ++static_cast<Seen *>(context)->refused;
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const bool zero_terminated = (data[0] & 0x80U) != 0;
    const char delimiter = zero_terminated ? '\0' : '\n';
    const std::size_t split_count = std::min<std::size_t>(data[0] & 0x0FU, size - 1);
    const std::string_view splits(reinterpret_cast<const char *>(data + 1), split_count);
    const std::string_view input(reinterpret_cast<const char *>(data + 1 + split_count), size - 1 - split_count);
    std::srand(size > 5 ? data[4] + 256U * data[5] : 1U);

    // The encoder, its output gathered in memory, fed in pieces.
    static char buffer[std::size_t{64} * 1024];
    std::string encoded;
    Output out;
    out.buffer = buffer;
    out.capacity = sizeof buffer;
    out.write = append_to;
    out.context = &encoded;
    Seen seen;
    auto *encoder = new LineEncoder;
    encoder->out = &out;
    encoder->delimiter = delimiter;
    encoder->on_nul = on_nul;
    encoder->context = &seen;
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
    if (!encode_end(*encoder) || !output_flush_all(out)) {
        std::abort();
    }
    delete encoder;

    // What must have happened, line by line.
    std::vector<std::string> expected_texts;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> expected_nuls;
    std::uint64_t line = 0;
    for (std::size_t start = 0; start < input.size();) {
        std::size_t end = input.find(delimiter, start);
        end = end == std::string_view::npos ? input.size() : end;
        const std::string_view text = input.substr(start, end - start);
        ++line;
        if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
            expected_nuls.emplace_back(line, nul + 1);
        } else {
            expected_texts.emplace_back(text);
        }
        start = end + 1;
    }
    if (seen.nuls != expected_nuls) {
        std::abort();
    }

    primepairs_decoder *decoder = primepairs_decoder_new(on_text, on_refusal, &seen);
    if (decoder == nullptr || primepairs_decoder_feed(decoder, encoded.data(), encoded.size()) != PRIMEPAIRS_FEED_OK ||
        primepairs_decoder_finish(decoder) != PRIMEPAIRS_FEED_OK) {
        std::abort();
    }
    primepairs_decoder_free(decoder);
    // A refused line went out only when too long to hold back, and then cut off.
    if (seen.texts != expected_texts || seen.refused > expected_nuls.size()) {
        std::abort();
    }
    return 0;
}
