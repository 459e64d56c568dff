// The reader on any input, held to a line-by-line judgement made here apart
// from it: each line is decoded or refused with exactly one message, the
// decoded bytes are exactly those of the good lines, each ended as its line
// was, and each decoded byte times the quotients the pair decoder found
// gives back the pair's numbers.
//
// The input is fed in pieces: the first byte's low four bits count the
// bytes after it that give the pieces' sizes, in turn.  With its top bit
// set, the input is preceded by spaces that bring the end of the decoder's
// first internal piece of 16 KiB within its first 64 bytes; spaces before
// the first number change no verdict.
#include "decoding.h"

#include <primepairs/decode.h>
#include <primepairs/transform.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool is_table_prime(std::int64_t n)
{
    for (const std::int32_t p : primes) {
        if (p == n) {
            return true;
        }
    }
    return false;
}

// The numbers of a line: space- or tab-separated, each an optional minus and
// digits within int32; nothing when the line is not so made.
std::optional<std::vector<std::int32_t>> numbers_of(std::string_view line)
{
    std::vector<std::int32_t> numbers;
    std::size_t at = 0;
    for (;;) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
            ++at;
        }
        if (at == line.size()) {
            return numbers;
        }
        const bool negative = line[at] == '-';
        at += negative ? 1 : 0;
        const std::size_t digits = at;
        std::int64_t magnitude = 0;
        for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
            magnitude = std::min<std::int64_t>(magnitude * 10 + (line[at] - '0'), std::int64_t{1} << 40);
        }
        if (at == digits || (at < line.size() && line[at] != ' ' && line[at] != '\t')) {
            return std::nullopt;
        }
        const std::int64_t value = negative ? -magnitude : magnitude;
        if (value < INT32_MIN || value > INT32_MAX) {
            return std::nullopt;
        }
        numbers.push_back(static_cast<std::int32_t>(value));
    }
}

// The text of a good line, or nothing.
std::optional<std::string> text_of(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const std::optional<std::vector<std::int32_t>> numbers = numbers_of(line);
    if (!numbers || numbers->size() % 2 != 0) {
        return std::nullopt;
    }
    std::string text;
    for (std::size_t i = 0; i < numbers->size(); i += 2) {
        const std::int64_t a = (*numbers)[i];
        const std::int64_t b = (*numbers)[i + 1];
        primepairs_pair pair{};
        const bool decoded = primepairs_decode_pair((*numbers)[i], (*numbers)[i + 1], &pair) == PRIMEPAIRS_PAIR_OK;
        if (decoded &&
            (std::int64_t{pair.byte} * pair.first_prime != a || std::int64_t{pair.byte} * pair.second_prime != b)) {
            std::abort();
        }
        if (a == 0 && b == 0) {
            // The byte 0.
            if (!decoded || pair.byte != 0) {
                std::abort();
            }
            text += '\0';
            continue;
        }
        if (a == 0 || b == 0 || (a < 0) != (b < 0)) {
            if (decoded) {
                std::abort();
            }
            return std::nullopt;
        }
        const std::int64_t byte = (a < 0 ? -1 : 1) * std::gcd(a, b);
        const bool good = byte >= -128 && byte <= 127 && is_table_prime(a / byte) && is_table_prime(b / byte);
        if (good != decoded) {
            std::abort();
        }
        if (!good) {
            return std::nullopt;
        }
        text += static_cast<char>(static_cast<unsigned char>(byte & 0xFF));
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t split_count = std::min<std::size_t>(data[0] & 0x0FU, size - 1);
    const std::string_view splits(reinterpret_cast<const char *>(data + 1), split_count);
    const std::size_t pad = (data[0] & 0x80U) != 0 ? std::size_t{16} * 1024 - 64 : 0;
    std::string padded(pad, ' ');
    padded.append(reinterpret_cast<const char *>(data + 1 + split_count), size - 1 - split_count);
    const std::string_view input = padded;
    std::string expected_out;
    std::string expected_pieces; // a newline only after the lines that had one
    std::vector<std::size_t> refused_lines;
    std::size_t lines = 0;
    for (std::size_t start = 0; start < input.size();) {
        std::size_t end = input.find('\n', start);
        end = end == std::string_view::npos ? input.size() : end;
        ++lines;
        if (const std::optional<std::string> text = text_of(input.substr(start, end - start))) {
            expected_out += *text + "\n";
            expected_pieces += *text + (end < input.size() ? "\n" : "");
        } else {
            refused_lines.push_back(lines);
        }
        start = end + 1;
    }

    const Decoded decoded = decode_bytes(padded, splits);
    if (decoded.status != PRIMEPAIRS_FEED_OK || decoded.lines != lines || decoded.refused != refused_lines.size() ||
        decoded.out != expected_out) {
        std::abort();
    }
    // Holding whole lines, the decoder that tells the lines' ends makes the
    // same calls, and each text ends as its line did.
    const Decoded ends = decode_bytes(padded, splits, {true, PRIMEPAIRS_HOLD_ALL});
    if (ends.out != expected_pieces || ends.err != decoded.err || ends.lines != lines || ends.pieces != 0) {
        std::abort();
    }
    // One message per refused line, in order, each naming its line.
    const std::string &messages = decoded.err;
    std::size_t at = 0;
    for (const std::size_t line : refused_lines) {
        const std::string start = "primepairs-decode: in:" + std::to_string(line) + ": ";
        if (messages.compare(at, start.size(), start) != 0) {
            std::abort();
        }
        at = messages.find('\n', at);
        if (at == std::string::npos) {
            std::abort();
        }
        ++at;
    }
    if (at != messages.size()) {
        std::abort();
    }
    return 0;
}
