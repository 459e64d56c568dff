// The library's own generator: glibc's rand() after srand(seed), drawn
// from a state of the caller's, and the transform and formatter over it.
#include "cpu_paths.h"
#include "draw_index.h"
#include "generate.h"

#include <primepairs/random.h>
#include <primepairs/transform.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Seeds at the edges of the generator's arithmetic, then random ones.
std::vector<std::uint32_t> seeds(std::size_t random_ones)
{
    std::vector<std::uint32_t> all = {0U,          1U,          2U,          127773U,    2147483646U,
                                      2147483647U, 2147483648U, 2147483649U, 4294967295U};
    std::mt19937 random(2026);
    for (std::size_t i = 0; i < random_ones; ++i) {
        all.push_back(static_cast<std::uint32_t>(random()));
    }
    return all;
}

#ifdef __GLIBC__
TEST(Random, DrawsWhatGlibcRandDraws)
{
    for (const std::uint32_t seed : seeds(5000)) {
        primepairs_random state;
        primepairs_random_seed(&state, seed);
        std::srand(seed);
        // Past two batches, so that refills are crossed too.
        for (int i = 0; i < 300; ++i) {
            const int expected = std::rand(); // NOLINT(cert-msc30-c,cert-msc50-cpp): the reference
            ASSERT_EQ(primepairs_random_next(&state), expected) << "seed " << seed << ", draw " << i;
        }
    }
}

TEST(Random, StaysWithGlibcRandForMillionsOfDraws)
{
    for (const std::uint32_t seed : {1U, 2147483648U, 4294967295U}) {
        primepairs_random state;
        primepairs_random_seed(&state, seed);
        std::srand(seed);
        for (int i = 0; i < 3'000'000; ++i) {
            const int expected = std::rand(); // NOLINT(cert-msc30-c,cert-msc50-cpp): the reference
            if (primepairs_random_next(&state) != expected) {
                FAIL() << "seed " << seed << ", draw " << i;
            }
        }
    }
}

TEST(Random, EncodesAsPrimepairsEncodeAfterSrand)
{
    std::mt19937 random(7);
    std::string text(5000, '\0');
    for (char &c : text) {
        c = static_cast<char>(random());
    }
    for (const std::uint32_t seed : seeds(20)) {
        std::srand(seed);
        std::vector<std::int32_t> expected(2 * text.size());
        primepairs_encode(text.data(), text.size(), expected.data());
        primepairs_random state;
        primepairs_random_seed(&state, seed);
        std::vector<std::int32_t> values(2 * text.size());
        primepairs_encode_random(&state, text.data(), text.size(), values.data());
        ASSERT_EQ(values, expected) << "seed " << seed;
    }
}
#endif

// Encoding in pieces of any size, with draws taken between them (so that a
// pair falls across a batch's end), gives what one reference state gives
// drawing the same way a value at a time.
TEST(Random, PiecesAndBatchEdgesDrawAsOneByOne)
{
    std::mt19937 random(11);
    std::string text(20000, '\0');
    for (char &c : text) {
        c = static_cast<char>(random());
    }
    for (const std::uint32_t seed : seeds(10)) {
        primepairs_random pieces;
        primepairs_random one_by_one;
        primepairs_random_seed(&pieces, seed);
        primepairs_random_seed(&one_by_one, seed);
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t size = std::min<std::size_t>(random() % 300, text.size() - at);
            std::vector<std::int32_t> values(2 * size);
            primepairs_encode_random(&pieces, text.data() + at, size, values.data());
            for (std::size_t j = 0; j < size; ++j) {
                std::int32_t first = 0;
                std::int32_t second = 0;
                do {
                    first = primes[primepairs_random_next(&one_by_one) % 10];
                    second = primes[primepairs_random_next(&one_by_one) % 10];
                } while (first == second);
                const std::int32_t byte = static_cast<signed char>(text[at + j]);
                ASSERT_EQ(values[2 * j], byte * first) << "seed " << seed << ", byte " << at + j;
                ASSERT_EQ(values[2 * j + 1], byte * second) << "seed " << seed << ", byte " << at + j;
            }
            at += size;
            // An odd number of single draws leaves the pieces mid-batch, at any parity.
            for (auto k = random() % 3; k > 0; --k) {
                ASSERT_EQ(primepairs_random_next(&pieces), primepairs_random_next(&one_by_one));
            }
        }
    }
}

// Skipping bytes leaves the state where encoding them would: whatever the
// count, 0 included, and wherever in a batch it starts, a pair running
// past a batch's end too.
TEST(Random, SkipDrawsAsEncodingDoes)
{
    std::mt19937 random(12);
    for (const std::uint32_t seed : seeds(10)) {
        primepairs_random skipping;
        primepairs_random encoding;
        primepairs_random_seed(&skipping, seed);
        primepairs_random_seed(&encoding, seed);
        for (int piece = 0; piece < 300; ++piece) {
            const std::size_t size = piece % 7 == 0 ? 0 : random() % 200;
            std::vector<unsigned char> bytes(size, 'x');
            std::vector<std::int32_t> values(2 * size);
            primepairs_random_skip(&skipping, size);
            primepairs_encode_random(&encoding, bytes.data(), size, values.data());
            // An odd number of single draws leaves the next piece at any parity.
            for (auto k = random() % 3; k > 0; --k) {
                ASSERT_EQ(primepairs_random_next(&skipping), primepairs_random_next(&encoding))
                    << "seed " << seed << ", piece " << piece;
            }
        }
        ASSERT_EQ(primepairs_random_next(&skipping), primepairs_random_next(&encoding)) << "seed " << seed;
    }
}

// The pairs kept are the pairs encoding draws, and leave the state where
// encoding leaves it: for any count, 0 included, on either side of the 32
// attempts the vector path takes at a step, wherever in a batch it starts;
// and nothing is written past the count's pairs.
TEST(Random, PairsAreTheDrawsOfEncoding)
{
    std::mt19937 random(14);
    const std::size_t edges[] = {0, 1, 31, 32, 33, 63, 64, 65, 96, 127, 128, 129, 1000};
    for (const std::uint32_t seed : seeds(10)) {
        primepairs_random drawing;
        primepairs_random encoding;
        primepairs_random_seed(&drawing, seed);
        primepairs_random_seed(&encoding, seed);
        for (std::size_t piece = 0; piece < 300; ++piece) {
            const std::size_t count = piece < std::size(edges) ? edges[piece] : random() % 300;
            // Bytes of 1: the values are the primes themselves.
            const std::vector<unsigned char> ones(count, 1);
            std::vector<std::int32_t> values(2 * count);
            std::vector<std::uint8_t> pairs(count + 64, 0xEE);
            primepairs_random_pairs(&drawing, count, pairs.data());
            primepairs_encode_random(&encoding, ones.data(), count, values.data());
            for (std::size_t j = 0; j < count; ++j) {
                ASSERT_EQ(primes[pairs[j] & 15U], values[2 * j]) << "seed " << seed << ", piece " << piece;
                ASSERT_EQ(primes[pairs[j] >> 4U], values[2 * j + 1]) << "seed " << seed << ", piece " << piece;
            }
            ASSERT_EQ(pairs[count], 0xEE) << "written past the pairs: seed " << seed << ", count " << count;
            // An odd number of single draws leaves the next piece at any parity.
            for (auto k = random() % 3; k > 0; --k) {
                ASSERT_EQ(primepairs_random_next(&drawing), primepairs_random_next(&encoding))
                    << "seed " << seed << ", piece " << piece;
            }
        }
        ASSERT_EQ(primepairs_random_next(&drawing), primepairs_random_next(&encoding)) << "seed " << seed;
    }
}

// However the lines are cut into pieces, drawing a piece's pairs and then
// formatting its lines from them writes what encoding its lines writes,
// for either delimiter, which takes no pair.  Half the lines are of the
// lengths either side of the eight bytes up to which a line is taken a
// byte at a time.
TEST(Random, FormatLinesWritesWhatEncodeLinesWrites)
{
    std::mt19937 random(15);
    constexpr std::size_t short_lengths[] = {0, 1, 2, 7, 8, 9};
    for (const char delimiter : {'\n', '\0'}) {
        std::string text(3, delimiter);
        for (int line = 0; line < 400; ++line) {
            const std::size_t length =
                random() % 2 == 0 ? short_lengths[random() % std::size(short_lengths)] : random() % 200;
            for (std::size_t i = 0; i < length; ++i) {
                const auto c = static_cast<char>(random());
                text += c == delimiter ? 'x' : c;
            }
            text += delimiter;
        }
        text += "not ended";
        for (const std::size_t piece : {std::size_t{1}, std::size_t{77}, std::size_t{4096}, text.size()}) {
            SCOPED_TRACE("pieces of " + std::to_string(piece) + ", delimiter " + std::to_string(delimiter));
            primepairs_random encoding;
            primepairs_random drawing;
            primepairs_random_seed(&encoding, 22);
            primepairs_random_seed(&drawing, 22);
            std::string encoded;
            std::string formatted;
            for (std::size_t at = 0; at < text.size(); at += piece) {
                const std::size_t size = std::min(piece, text.size() - at);
                const char *bytes = text.data() + at;
                std::string room(PRIMEPAIRS_ENCODE_TEXT_MAX(size), '#');
                room.resize(primepairs_encode_lines(&encoding, bytes, size, delimiter, room.data()));
                encoded += room;
                const std::size_t count = size - static_cast<std::size_t>(std::count(bytes, bytes + size, delimiter));
                std::vector<std::uint8_t> pairs(count);
                primepairs_random_pairs(&drawing, count, pairs.data());
                room.assign(PRIMEPAIRS_ENCODE_TEXT_MAX(size), '#');
                room.resize(primepairs_format_lines(bytes, size, delimiter, pairs.data(), room.data()));
                formatted += room;
            }
            ASSERT_TRUE(formatted == encoded);
        }
    }
}

// An index that is no prime's (10 to 15) gives no field, and reads no
// table entry of another byte's.
TEST(Random, FormatLinesLeavesOutIndicesThatAreNoPrime)
{
    // a: both indices past the table; b: only the first; c: 1 and 0.
    const std::uint8_t pairs[] = {0xFA, 0x3A, 0x01};
    char text[PRIMEPAIRS_ENCODE_TEXT_MAX(4)];
    const std::size_t written = primepairs_format_lines("a\nbc", 4, '\n', pairs, text);
    std::string expected = "\n";
    for (const std::int32_t value : {98 * primes[3], 99 * primes[1], 99 * primes[0]}) {
        expected += std::to_string(value) + ' ';
    }
    EXPECT_EQ(std::string(text, written), expected);
}

TEST(Random, EncodeTextWritesWhatTheFormatterWrites)
{
    // Every byte value, many times over, so that every byte meets every pair.
    std::string text;
    for (int round = 0; round < 200; ++round) {
        for (int b = 0; b < 256; ++b) {
            text += static_cast<char>(b);
        }
    }
    for (const std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{512}, text.size()}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        primepairs_random as_text;
        primepairs_random as_values;
        primepairs_random_seed(&as_text, 5);
        primepairs_random_seed(&as_values, 5);
        std::string written;
        std::string expected;
        for (std::size_t at = 0; at < text.size(); at += piece) {
            const std::size_t size = std::min(piece, text.size() - at);
            std::string room(PRIMEPAIRS_ENCODE_TEXT_MAX(size), '#');
            room.resize(primepairs_encode_text(&as_text, text.data() + at, size, room.data()));
            written += room;
            std::vector<std::int32_t> values(2 * size);
            primepairs_encode_random(&as_values, text.data() + at, size, values.data());
            std::string formatted(PRIMEPAIRS_FORMAT_MAX * values.size(), '#');
            formatted.resize(primepairs_format(values.data(), values.size(), formatted.data()));
            expected += formatted;
        }
        ASSERT_TRUE(written == expected);
    }
}

// Many lines at one call are each line's text at its own call, a newline
// after each line ended, whatever the delimiter and wherever the pieces cut
// the lines; the delimiter draws nothing.
TEST(Random, EncodeLinesIsEncodeTextLineByLine)
{
    std::mt19937 random(13);
    for (const char delimiter : {'\n', '\0'}) {
        // Empty lines among them, runs of them first, and any byte but the delimiter.
        std::string text(3, delimiter);
        // Then a line of each length to past the eight bytes that the search
        // for a line's end reads at once, of bytes with the high bit set and
        // of the bytes just above the delimiter.
        for (std::size_t length = 1; length <= 17; ++length) {
            text += std::string(length, static_cast<char>(0x80 | length)) + delimiter;
            text += std::string(length, static_cast<char>(delimiter + 1)) + delimiter;
        }
        for (int line = 0; line < 300; ++line) {
            const std::size_t length = random() % 4 == 0 ? 0 : random() % 200;
            for (std::size_t i = 0; i < length; ++i) {
                const auto c = static_cast<char>(random());
                text += c == delimiter ? 'x' : c;
            }
            text += delimiter;
        }
        text += "not ended";
        // After an odd count of values drawn alone, a byte's pair can start on
        // a batch's last draw and end on the next batch's first.
        for (const auto &[piece, drawn_alone] :
             {std::pair{std::size_t{1}, 0}, std::pair{std::size_t{100}, 1}, std::pair{std::size_t{4096}, 0},
              std::pair{text.size(), 0}, std::pair{text.size(), 1}}) {
            SCOPED_TRACE("pieces of " + std::to_string(piece) + ", delimiter " + std::to_string(delimiter) + ", " +
                         std::to_string(drawn_alone) + " drawn alone");
            primepairs_random as_lines;
            primepairs_random as_text;
            primepairs_random_seed(&as_lines, 21);
            primepairs_random_seed(&as_text, 21);
            for (int i = 0; i < drawn_alone; ++i) {
                (void)primepairs_random_next(&as_lines);
                (void)primepairs_random_next(&as_text);
            }
            std::string written;
            for (std::size_t at = 0; at < text.size(); at += piece) {
                const std::size_t size = std::min(piece, text.size() - at);
                std::string room(PRIMEPAIRS_ENCODE_TEXT_MAX(size), '#');
                room.resize(primepairs_encode_lines(&as_lines, text.data() + at, size, delimiter, room.data()));
                written += room;
            }
            std::string expected;
            for (std::size_t start = 0; start <= text.size();) {
                const std::size_t end = std::min(text.find(delimiter, start), text.size());
                std::string room(PRIMEPAIRS_ENCODE_TEXT_MAX(end - start), '#');
                room.resize(primepairs_encode_text(&as_text, text.data() + start, end - start, room.data()));
                expected += room + (end != text.size() ? "\n" : "");
                start = end + 1;
            }
            ASSERT_TRUE(written == expected);
        }
    }
}

TEST(Random, EncodeTextStaysInItsRoom)
{
    // The widest fields a byte has, -1408 to -3712 for -128, most of the time.
    const std::string text(1000, static_cast<char>(-128));
    primepairs_random state;
    primepairs_random_seed(&state, 9);
    const std::size_t room = PRIMEPAIRS_ENCODE_TEXT_MAX(text.size());
    std::string out(room + 16, '#');
    const std::size_t written = primepairs_encode_text(&state, text.data(), text.size(), out.data());
    EXPECT_LE(written, 12 * text.size());
    EXPECT_GT(written, 11 * text.size());
    EXPECT_EQ(out.substr(room), std::string(16, '#'));
}

// The pairs kept of attempts made from the state's values one at a time,
// each as primepairs_random_pairs stores it: the reference for a block of
// attempts, apart from the batches.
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

// No pair is 0xEE (both indices are below 10): a byte of it left past a
// block's room shows that nothing was written there.
constexpr std::uint8_t unwritten = 0xEE;
constexpr std::size_t guard = 64;

// Makes attempts into a room with guard bytes after it, and checks that
// they are left as they were; returns the pairs kept.
std::vector<std::uint8_t> attempts_in_room(primepairs_random &state, std::size_t attempts)
{
    std::vector<std::uint8_t> room(attempts + guard, unwritten);
    const std::size_t kept = primepairs_random_attempts(&state, attempts, room.data());
    EXPECT_LE(kept, attempts);
    EXPECT_EQ(std::count(room.begin() + static_cast<std::ptrdiff_t>(attempts), room.end(), unwritten),
              static_cast<std::ptrdiff_t>(guard))
        << "written past " << attempts << " attempts";
    room.resize(std::min(kept, attempts));
    return room;
}

// A seek to any count of draws, on either side of the batches' edges and of
// the discarded draws, and far into the sequence, draws on what drawing the
// values one at a time from the seed draws there.
TEST(Random, SeekDrawsWhatDrawingThatFarDraws)
{
    constexpr std::size_t compared = 300; // past two batches from there
    const std::vector<std::size_t> edges = {0, 1, 2, 30, 31, 32, 33, 127, 128, 129, 255, 256, 257, 309, 310, 311, 1000};
    std::mt19937 random(17);
    for (const std::uint32_t seed : seeds(5)) {
        std::vector<std::size_t> offsets = edges;
        for (int i = 0; i < 4; ++i) {
            offsets.push_back(1024 + random() % ((1U << 21) - 1024));
        }
        const std::size_t last = *std::max_element(offsets.begin(), offsets.end());
        std::vector<std::int32_t> values(last + compared);
        primepairs_random drawing;
        primepairs_random_seed(&drawing, seed);
#ifdef __GLIBC__
        std::srand(seed);
#endif
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = primepairs_random_next(&drawing);
#ifdef __GLIBC__
            const int expected = std::rand(); // NOLINT(cert-msc30-c,cert-msc50-cpp): the reference
            if (values[i] != expected) {
                FAIL() << "seed " << seed << ", draw " << i << " is not rand()'s";
            }
#endif
        }
        for (const std::size_t offset : offsets) {
            primepairs_random sought;
            primepairs_random_seek(&sought, seed, offset);
            for (std::size_t k = 0; k < compared; ++k) {
                ASSERT_EQ(primepairs_random_next(&sought), values[offset + k])
                    << "seed " << seed << ", seek " << offset << ", draw " << k << " after it";
            }
        }
    }
}

// Far past what drawing one at a time reaches: a seek and then k draws is
// the seek k further, for k on both sides of the 32 draws a jump's last
// bits move and of a batch; and attempts from there keep what the values
// one at a time keep.
TEST(Random, SeekFarAheadAgreesWithDrawingOn)
{
    const std::uint64_t fars[] = {std::uint64_t{1} << 32, (std::uint64_t{1} << 32) + 12345,
                                  std::uint64_t{1} << 40, std::uint64_t{1} << 63,
                                  0x5555555555555555U,    ~std::uint64_t{0}};
    const std::uint64_t steps[] = {1, 2, 31, 32, 33, 127, 128, 129, 300};
    for (const std::uint32_t seed : seeds(3)) {
        for (const std::uint64_t far : fars) {
            primepairs_random there;
            primepairs_random_seek(&there, seed, far);
            for (const std::uint64_t k : steps) {
                primepairs_random before;
                primepairs_random_seek(&before, seed, far - k);
                for (std::uint64_t i = 0; i < k; ++i) {
                    (void)primepairs_random_next(&before);
                }
                primepairs_random again = there;
                for (int i = 0; i < 200; ++i) {
                    ASSERT_EQ(primepairs_random_next(&before), primepairs_random_next(&again))
                        << "seed " << seed << ", seek " << far << " - " << k << ", draw " << i;
                }
            }
            if (far > ~std::uint64_t{0} - 2000) {
                continue;
            }
            primepairs_random attempting = there;
            primepairs_random drawing = there;
            EXPECT_EQ(attempts_in_room(attempting, 1000), kept_by_draws(drawing, 1000))
                << "seed " << seed << ", seek " << far;
            EXPECT_EQ(primepairs_random_next(&attempting), primepairs_random_next(&drawing));
        }
    }
}

// Whatever the seed, the generator comes round after 2^31 (2^31 - 1)
// values: its words' lowest bits after 2^31 - 1, and each bit above them
// after twice as many at most.  So seeks 1, 2 or 3 periods further draw
// what the seek draws, which a jump that lost a high bit of the count, or
// took one power of x wrong, would not.
TEST(Random, SeekComesRoundAfterThePeriod)
{
    constexpr std::uint64_t period = (std::uint64_t{1} << 31) * ((std::uint64_t{1} << 31) - 1);
    for (const std::uint32_t seed : seeds(3)) {
        for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{31}, std::uint64_t{32},
                                           std::uint64_t{1} << 20, (std::uint64_t{1} << 40) + 5}) {
            primepairs_random sought;
            primepairs_random_seek(&sought, seed, offset);
            for (std::uint64_t round = 1; round <= 3; ++round) {
                primepairs_random came_round;
                primepairs_random_seek(&came_round, seed, offset + round * period);
                primepairs_random again = sought;
                for (int i = 0; i < 200; ++i) {
                    ASSERT_EQ(primepairs_random_next(&came_round), primepairs_random_next(&again))
                        << "seed " << seed << ", seek " << offset << " + " << round << " periods, draw " << i;
                }
            }
        }
    }
}

// Blocks of attempts, each drawn from a seek to its start as a thread
// would draw it, keep the attempts the values one at a time keep, block by
// block, and say how many; one after another they are the pairs
// primepairs_random_pairs draws from the seed.  For blocks of one
// attempt, of either side of the 32 attempts the vector path takes at a
// step and of a batch, of odd sizes, whose blocks start on odd draws of a
// batch, and of many batches; nothing past a block's room is written.
TEST(Random, AttemptsInBlocksAreThePairsOfOneSequence)
{
    const std::size_t sizes[] = {1, 7, 31, 32, 33, 63, 64, 65, 127, 128, 129, 333, 1001, 4096};
    for (const std::uint32_t seed : seeds(3)) {
        for (const std::size_t size : sizes) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", blocks of " + std::to_string(size));
            const std::size_t blocks = 3 + 2048 / size;
            primepairs_random drawing;
            primepairs_random_seed(&drawing, seed);
            std::vector<std::uint8_t> joined;
            for (std::size_t b = 0; b < blocks; ++b) {
                primepairs_random block;
                primepairs_random_seek(&block, seed, 2 * std::uint64_t{size} * b);
                const std::vector<std::uint8_t> kept = attempts_in_room(block, size);
                ASSERT_EQ(kept, kept_by_draws(drawing, size)) << "block " << b;
                joined.insert(joined.end(), kept.begin(), kept.end());
                // The block's state is past its 2 * size draws, where the next block starts.
                primepairs_random next_block;
                primepairs_random_seek(&next_block, seed, 2 * std::uint64_t{size} * (b + 1));
                ASSERT_EQ(primepairs_random_next(&block), primepairs_random_next(&next_block)) << "block " << b;
            }
            primepairs_random whole;
            primepairs_random_seed(&whole, seed);
            std::vector<std::uint8_t> pairs(joined.size());
            primepairs_random_pairs(&whole, pairs.size(), pairs.data());
            ASSERT_EQ(joined, pairs);
        }
    }
}

// Attempts in pieces from any draw on: after a seek to an odd draw, or an
// odd count of values drawn alone, an attempt's two draws fall on both
// sides of a batch's end.  Each piece keeps what the values one at a time
// keep, a piece of none writes nothing and draws nothing, and the state is
// left where the draws one at a time leave it.
TEST(Random, AttemptsFromAnyDrawOn)
{
    const std::size_t pieces[] = {0, 1, 2, 31, 32, 33, 0, 64, 65, 200, 1, 129};
    struct Start {
        std::uint64_t sought;
        int drawn_alone;
    };
    const Start starts[] = {{0, 0},
                            {1, 0},
                            {127, 0},
                            {129, 0},
                            {255, 0},
                            {(1U << 20) + 1, 0},
                            {0, 1},
                            {0, 3},
                            {0, 127},
                            {2, 1},
                            {(std::uint64_t{1} << 40) + 3, 0}};
    for (const std::uint32_t seed : seeds(3)) {
        for (const Start &start : starts) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", from " + std::to_string(start.sought) + " and " +
                         std::to_string(start.drawn_alone) + " drawn alone");
            primepairs_random attempting;
            primepairs_random_seek(&attempting, seed, start.sought);
            for (int i = 0; i < start.drawn_alone; ++i) {
                (void)primepairs_random_next(&attempting);
            }
            primepairs_random drawing = attempting;
            for (const std::size_t piece : pieces) {
                ASSERT_EQ(attempts_in_room(attempting, piece), kept_by_draws(drawing, piece)) << "piece of " << piece;
            }
            ASSERT_EQ(primepairs_random_next(&attempting), primepairs_random_next(&drawing));
        }
    }
}

// The vector path gives the plain path's indices, and flags of equal
// neighbours, for every word: those at the edges of the arithmetic (each multiple of 20 around it, the largest
// words), and millions of random ones.
TEST(DrawIndices, VectorPathsGiveThePlainIndices)
{
    const primepairs_detail::DrawIndices vector_draw =
        primepairs_detail::cpu_paths_for(primepairs_detail::widest_instruction_set()).draw_indices;
    if (vector_draw == primepairs_detail::draw_indices_plain) {
        GTEST_SKIP() << "only the plain path ran: this machine has no AVX2";
    }
    std::vector<std::uint32_t> words;
    for (std::uint32_t w = 0; w < 4096; ++w) {
        words.push_back(w);
        words.push_back(0xFFFFFFFFU - w);
        words.push_back(0x80000000U + w - 2048U);
    }
    for (std::uint64_t multiple = 20; multiple < (std::uint64_t{1} << 32); multiple *= 3) {
        for (std::uint32_t off = 0; off < 4; ++off) {
            words.push_back(static_cast<std::uint32_t>(multiple) + off);
            words.push_back(static_cast<std::uint32_t>(multiple) - off);
        }
    }
    std::mt19937 random(3);
    while (words.size() % 32 != 0 || words.size() < 4'000'000) {
        words.push_back(static_cast<std::uint32_t>(random()));
    }
    // The indices, then whether each differs from the next, but the last.
    std::vector<std::uint8_t> plain(2 * words.size());
    std::vector<std::uint8_t> vector(2 * words.size());
    primepairs_detail::draw_indices_plain(words.data(), plain.data(), words.size());
    vector_draw(words.data(), vector.data(), words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        ASSERT_EQ(vector[i], plain[i]) << "word " << words[i];
    }
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        ASSERT_EQ(vector[words.size() + i], plain[words.size() + i]) << "words " << words[i] << ", " << words[i + 1];
    }
}

// The vector path keeps the pairs the attempts one at a time keep: the
// first index plus 16 times the second, of each attempt whose two differ,
// in order; for every index, every count kept from none to all 32.
TEST(KeepPairs, VectorPathKeepsWhatTheAttemptsKeep)
{
    const primepairs_detail::KeepPairs keep =
        primepairs_detail::cpu_paths_for(primepairs_detail::widest_instruction_set()).keep_pairs;
    if (keep == nullptr) {
        GTEST_SKIP() << "the attempts are taken one at a time: this machine has no AVX-512";
    }
    constexpr std::size_t flags = 64; // the flags' distance from their indices, as a batch lays them out
    std::mt19937 random(16);
    for (int round = 0; round < 20000; ++round) {
        std::uint8_t draws[2 * flags];
        const auto equal_one_in = 1 + static_cast<unsigned>(round % 40);
        for (std::size_t i = 0; i < flags; i += 2) {
            draws[i] = static_cast<std::uint8_t>(random() % 10);
            draws[i + 1] = random() % equal_one_in == 0 ? draws[i] : static_cast<std::uint8_t>(random() % 10);
        }
        for (std::size_t i = 0; i < flags; ++i) {
            draws[flags + i] = i + 1 < flags && draws[i] != draws[i + 1] ? 1 : 0;
        }
        std::vector<std::uint8_t> expected;
        for (std::size_t i = 0; i < flags; i += 2) {
            if (draws[i] != draws[i + 1]) {
                expected.push_back(static_cast<std::uint8_t>(draws[i] | draws[i + 1] << 4U));
            }
        }
        std::uint8_t kept[32];
        const std::size_t count = keep(draws, flags, kept);
        ASSERT_EQ(std::vector<std::uint8_t>(kept, kept + count), expected) << "round " << round;
    }
}

// The vector paths make the plain path's words, batch after batch, from
// any last words: each carries into the next batch through the words held
// in registers, and each of a batch's vectors takes words from the four
// before it, so whole runs of batches are compared, not single words.
TEST(Generator, VectorPathsMakeThePlainWords)
{
    using primepairs_detail::generator_batch;
    using primepairs_detail::generator_lag;
    using primepairs_detail::InstructionSet;
    std::vector<std::pair<const char *, primepairs_detail::NextBatch>> paths;
    for (const auto &[name, set] : {std::pair{"SSE2", InstructionSet::sse2}, std::pair{"AVX2", InstructionSet::avx2}}) {
        const primepairs_detail::CpuPaths &asked = primepairs_detail::cpu_paths_for(set);
        if (asked.set == set) {
            paths.emplace_back(name, asked.next_batch);
        }
    }
    if (paths.empty()) {
        GTEST_SKIP() << "only the plain path ran: this machine has no vector path";
    }
    // Which ran, so that one the machine lacks shows as not run.
    std::string names;
    for (const auto &path : paths) {
        names += ' ';
        names += path.first;
    }
    ::testing::Test::RecordProperty("vector_paths", names);
    std::printf("[ paths    ] the plain path and%s\n", names.c_str());
    constexpr std::size_t size = generator_lag + generator_batch;
    std::mt19937 random(5);
    // The last words drawn: each word the same (zeros, ones, the top bit
    // alone, all ones), then random ones.
    std::vector<std::vector<std::uint32_t>> starts;
    for (const std::uint32_t word : {0U, 1U, 0x80000000U, 0xFFFFFFFFU}) {
        starts.emplace_back(size, word);
    }
    while (starts.size() < 100) {
        std::vector<std::uint32_t> words(size);
        for (std::uint32_t &word : words) {
            word = static_cast<std::uint32_t>(random());
        }
        starts.push_back(words);
    }
    for (const auto &[name, next_batch] : paths) {
        for (const std::vector<std::uint32_t> &start : starts) {
            std::vector<std::uint32_t> plain = start;
            std::vector<std::uint32_t> vector = start;
            // Only the last words drawn count: those before them differ.
            for (std::size_t i = 0; i < generator_batch; ++i) {
                vector[i] = ~plain[i];
            }
            for (int batch = 0; batch < 20; ++batch) {
                primepairs_detail::next_batch_plain(plain.data());
                next_batch(vector.data());
                ASSERT_EQ(0, std::memcmp(plain.data() + generator_lag, vector.data() + generator_lag,
                                         generator_batch * sizeof(std::uint32_t)))
                    << name << ", batch " << batch << ", first word " << start[0];
            }
        }
    }
}

} // namespace
