// The transform and the encoder against a model of their draws.
#include "model.h"

#include <primepairs/transform.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs Tr4NsF0rm and primepairs_encode on fixed texts and compares their values, and how far they
// advance std::rand, with what model() predicts; other tests check the arithmetic of the pairs and
// of the prime table without the model. The state they share is the generator behind std::rand, so
// a test reseeds it right before the call it measures. Array owns what Tr4NsF0rm returns and
// releases it with std::free; copying is deleted because two owners would free the same memory
// twice.
struct Array {
    std::int32_t count = -1; // before values: the call that sets values fills it in
    std::int32_t *values = nullptr;
    Array(const Array &) = delete;
    Array &operator=(const Array &) = delete;
    explicit Array(const std::string &text) : values(Tr4NsF0rm(text.c_str(), &count)) {}
    ~Array() { std::free(values); }
    std::vector<std::int32_t> vector() const { return {values, values + count}; }
};

// Byte 0 is left out because the texts reach Tr4NsF0rm through c_str(), where a NUL would end them
// early.
std::string every_byte()
{
    std::string text;
    for (int b = 1; b <= 255; ++b) {
        text += static_cast<char>(b);
    }
    return text;
}

// Keeps its own state, so building a text leaves std::rand alone and gives the same bytes on each
// run. The first step gives state 3554416254, whose bits 16 to 23 are 220, the first byte. Zeros
// are skipped, not counted, so the text still reaches the full length.
std::string pseudo_random_text(std::size_t length)
{
    std::string text;
    std::uint32_t state = 12345;
    while (text.size() < length) {
        state = state * 1103515245U + 12345U;
        const auto byte = static_cast<char>((state >> 16) & 0xFF);
        if (byte != 0) {
            text += byte;
        }
    }
    return text;
}

TEST(Transform, MatchesModelOfDraws)
{
    const std::vector<std::string> texts = {
        "", "A", "Hi", "\xE9", "\x80\xFF\x7F\x01", "Hello, world", every_byte(), pseudo_random_text(4000),
    };
    const std::vector<unsigned> seeds = {1U, 42U, 1765650000U, 0xFFFFFFFFU};
    for (const unsigned seed : seeds) {
        for (const std::string &text : texts) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(text.size()) + " bytes");
            const Model expected = model(text, seed);
            // The draws the model made predict where the generator must stand afterwards.
            std::srand(seed);
            // One value more than the model drew: the last is what std::rand must return next. For
            // the empty text, with no draws, that is the first value after seeding.
            std::vector<int> stream(expected.draws + 1);
            std::generate(stream.begin(), stream.end(), [] { return std::rand(); });

            // Filling stream used up the generator, so it goes back to the same start before the
            // transform draws.
            std::srand(seed);
            const Array actual(text);
            EXPECT_EQ(actual.count, static_cast<std::int32_t>(2 * text.size()));
            EXPECT_EQ(actual.vector(), expected.values);
            EXPECT_EQ(std::rand(), stream.back()) << "the transform drew a different number of values";
        }
    }
}

TEST(Transform, EmptyTextGivesNoValues)
{
    std::srand(7);
    const int first = std::rand();
    std::srand(7);
    const Array empty("");
    EXPECT_EQ(empty.count, 0);
    EXPECT_NE(empty.values, nullptr) << "a null pointer means failure, and the empty text is none";
    EXPECT_EQ(std::rand(), first) << "the empty text advanced the generator";
}

TEST(Encode, InPiecesAsWhole)
{
    const std::string text = every_byte() + pseudo_random_text(3000);
    const Model expected = model(text, 77);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{1000}, text.size()}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        std::vector<std::int32_t> values(2 * text.size(), 0);
        // Seeded once per piece size, not per piece: each call must go on drawing where the one
        // before stopped.
        std::srand(77);
        for (std::size_t at = 0; at < text.size(); at += piece) {
            // A byte at offset n fills values 2n and 2n + 1. With pieces of 1000, the fourth call
            // takes the last 255 of the 3255 bytes and writes from value 6000 on.
            primepairs_encode(text.data() + at, std::min(piece, text.size() - at), values.data() + 2 * at);
        }
        EXPECT_EQ(values, expected.values);
    }
    // Nothing to encode draws nothing and stores nothing.
    std::srand(5);
    const int first = std::rand();
    std::srand(5);
    primepairs_encode("", 0, nullptr);
    EXPECT_EQ(std::rand(), first);
}

TEST(Transform, EveryByteValueKeepsThePairProperties)
{
    const std::set<std::int32_t> table(primes, primes + 10);
    std::string text;
    for (int round = 0; round < 20; ++round) {
        text += every_byte();
    }
    std::srand(2024);
    const Array array(text);
    ASSERT_EQ(array.count, static_cast<std::int32_t>(2 * text.size()));
    for (std::size_t j = 0; j < text.size(); ++j) {
        // The encoder multiplies by the signed byte, so dividing by it gives back a positive
        // prime. It is never 0, which keeps the divisions below defined.
        const std::int32_t byte = static_cast<signed char>(text[j]);
        const std::int32_t first = array.values[2 * j];
        const std::int32_t second = array.values[2 * j + 1];
        SCOPED_TRACE("byte " + std::to_string(byte) + " at " + std::to_string(j));
        ASSERT_NE(first, second);
        ASSERT_EQ(first % byte, 0);
        ASSERT_EQ(second % byte, 0);
        ASSERT_TRUE(table.count(first / byte) == 1) << first;
        ASSERT_TRUE(table.count(second / byte) == 1) << second;
        // Two different primes share no factor, so p * byte and q * byte have only the byte's
        // magnitude in common.
        ASSERT_EQ(std::gcd(first, second), std::abs(byte));
    }
}

TEST(Transform, HighBytesAreNegative)
{
    std::srand(3);
    const Array array("\xE9");
    ASSERT_EQ(array.count, 2);
    const std::set<std::int32_t> table(primes, primes + 10);
    // 0xE9 is 233, or -23 as a signed byte. The remainder is checked too because division
    // truncates: -47 / -23 gives 2 although -47 is no multiple of 23.
    EXPECT_TRUE(table.count(array.values[0] / -23) == 1 && array.values[0] % 23 == 0) << array.values[0];
    EXPECT_TRUE(table.count(array.values[1] / -23) == 1 && array.values[1] % 23 == 0) << array.values[1];
}

TEST(Transform, TextTooLongForTheCountGivesNothing)
{
    // One byte more than a 32-bit count can hold twice.
    const std::string text(std::size_t{INT32_MAX} / 2 + 1, 'a');
    // Starts at -1 so that the 0 expected below proves the failing call stored it.
    std::int32_t count = -1;
    std::int32_t *values = Tr4NsF0rm(text.c_str(), &count);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(count, 0);
    std::free(values);
}

bool is_prime(std::int32_t n)
{
    if (n < 2) {
        return false;
    }
    // The bound includes the root itself: 49 is found composite only when d reaches 7.
    for (std::int32_t d = 2; d * d <= n; ++d) {
        if (n % d == 0) {
            return false;
        }
    }
    return true;
}

TEST(Primes, TenDifferentPrimesWhoseProductsFit)
{
    const std::set<std::int32_t> table(primes, primes + 10);
    EXPECT_EQ(table.size(), 10U);
    for (const std::int32_t p : table) {
        EXPECT_TRUE(is_prime(p)) << p;
    }
    // The set is sorted, so rbegin is the largest prime; 128 is the largest magnitude of a signed
    // byte, that of -128. The product is taken in 64 bits so that it cannot overflow before it is
    // compared.
    EXPECT_LE(std::int64_t{128} * *table.rbegin(), std::int64_t{INT32_MAX});
}

} // namespace
