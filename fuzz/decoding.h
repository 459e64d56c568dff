// What the fuzz targets share: streams over memory, and the public stream
// decoder run over bytes in pieces.
#ifndef PRIMEPAIRS_FUZZ_DECODING_H
#define PRIMEPAIRS_FUZZ_DECODING_H

#include <primepairs/decode.h>

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// Reads the bytes [data, data + size).
inline std::FILE *open_input(const std::uint8_t *data, std::size_t size)
{
    // Opened for reading only: the bytes are never written.
    static char empty[1];
    void *bytes = size == 0 ? static_cast<void *>(empty) : const_cast<std::uint8_t *>(data);
    std::FILE *file = fmemopen(bytes, size, "rb");
    if (file == nullptr) {
        std::abort();
    }
    return file;
}

// Collects what is written to file, for text() once writing is done.
struct Capture {
    char *data = nullptr;
    std::size_t size = 0;
    std::FILE *file = open_memstream(&data, &size);

    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;
    Capture()
    {
        if (file == nullptr) {
            std::abort();
        }
    }
    ~Capture()
    {
        if (file != nullptr) {
            (void)std::fclose(file);
        }
        std::free(data);
    }
    std::string text()
    {
        (void)std::fflush(file);
        return {data, size};
    }
};

struct Decoded {
    std::string out; // each text and a newline
    std::string err; // each refusal as primepairs-decode words it, for an input named "in"
    std::uint64_t lines = 0;
    std::uint64_t refused = 0;
    primepairs_feed_status status = PRIMEPAIRS_FEED_OK;
};

inline int record_text(void *user, const char *text, std::size_t length)
{
    auto &d = *static_cast<Decoded *>(user);
    d.out.append(text, length).append("\n");
    ++d.lines;
    return 0;
}

inline int record_refusal(void *user, std::uint64_t line, const char *reason)
{
    auto &d = *static_cast<Decoded *>(user);
    d.err += "primepairs-decode: in:" + std::to_string(line) + ": " + reason + "\n";
    ++d.lines;
    ++d.refused;
    return 0;
}

// Runs the public stream decoder over bytes, fed in pieces whose sizes are
// taken in turn from splits (each 1 to 256 bytes), or whole when there are
// none.
inline Decoded decode_bytes(std::string_view bytes, std::string_view splits = {})
{
    Decoded d;
    primepairs_decoder *decoder = primepairs_decoder_new(record_text, record_refusal, &d);
    if (decoder == nullptr) {
        std::abort();
    }
    std::size_t next_split = 0;
    for (std::size_t at = 0; at < bytes.size() && d.status == PRIMEPAIRS_FEED_OK;) {
        std::size_t piece = bytes.size() - at;
        if (!splits.empty()) {
            piece = std::min<std::size_t>(piece, std::size_t{static_cast<unsigned char>(splits[next_split])} + 1);
            next_split = (next_split + 1) % splits.size();
        }
        d.status = primepairs_decoder_feed(decoder, bytes.data() + at, piece);
        at += piece;
    }
    const primepairs_feed_status finished = primepairs_decoder_finish(decoder);
    d.status = d.status == PRIMEPAIRS_FEED_OK ? finished : d.status;
    primepairs_decoder_free(decoder);
    return d;
}

#endif
