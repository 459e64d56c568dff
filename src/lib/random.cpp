// glibc's rand() (generator.h) as a state of the caller's.  Here the words
// are made a batch at a time (generate.h), in one array that holds the 31
// before them.
#include <primepairs/random.h>
#include <primepairs/transform.h>

#include "cpu_paths.h"
#include "draw_index.h"
#include "field.h"
#include "generate.h"
#include "generator.h"
#include "load.h"
#include "prime_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Callers allocate the state, so its size and alignment are the shared
// library's ABI: the header promises both for the SONAME's life.
static_assert(sizeof(primepairs_random) == 896 && alignof(primepairs_random) == 4,
              "the generator's state keeps its size and alignment");

namespace {

using primepairs_detail::prime_table;

using primepairs_detail::generator_batch;
using primepairs_detail::generator_lag;

constexpr std::uint32_t lag = generator_lag;
constexpr std::uint32_t batch = PRIMEPAIRS_RANDOM_BATCH;
constexpr std::uint32_t discarded = primepairs_detail::generator_discarded;
// Lines of text shorter than this many bytes are encoded a byte at a time,
// run on into the lines after them.  (The decoder's short lines are value
// lines shorter than its block, a measure of their own.)
constexpr std::size_t short_text = 8;
static_assert(lag == 31 && batch == generator_batch, "the state holds the generator's lag and batch");
static_assert(batch % 32 == 0, "a batch is whole rounds of the index draw");

constexpr std::uint32_t prime_count = prime_table.size();

using State = primepairs_random;

// How this CPU makes a batch: the words, then the index each draws.  Asked
// once for many batches: the question costs more than a batch's answer.
struct BatchMaker {
    primepairs_detail::NextBatch words;
    primepairs_detail::DrawIndices indices;
};

BatchMaker best_batch_maker()
{
    const primepairs_detail::CpuPaths paths = primepairs_detail::cpu_paths();
    return {paths.next_batch, paths.draw_indices};
}

// The next batch: words[lag .. lag + batch) from the lag's words before it,
// and the table index each draws.
void refill(State &s, BatchMaker make)
{
    make.words(s.words);
    make.indices(s.words + lag, s.indices, batch);
    s.next = lag;
}

std::uint32_t next_value(State &s)
{
    if (s.next == lag + batch) {
        refill(s, best_batch_maker());
    }
    return s.words[s.next++] >> 1U;
}

// Each product of a byte and a table prime as "%d " writes it, indexed by
// the byte as unsigned, then the prime's index.
using primepairs_detail::Field;

// Rows of 16, of which the primes use 10: a row's place is the byte
// shifted, not multiplied.
using FieldTable = std::array<std::array<Field, 16>, 256>;

constexpr FieldTable make_fields()
{
    FieldTable table{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::int32_t>(b < 128 ? b : b - 256);
        for (std::size_t p = 0; p < prime_table.size(); ++p) {
            table[b][p] = primepairs_detail::make_field(byte * prime_table[p]);
        }
    }
    return table;
}

constexpr FieldTable fields = make_fields();

// The place of the next draw in the state's indices, and back: a caller
// that draws for many lines keeps it in a register between them.
const std::uint8_t *next_draw(const State &s)
{
    return s.indices + (s.next - lag);
}

void set_next_draw(State &s, const std::uint8_t *at)
{
    s.next = static_cast<std::uint32_t>(at - s.indices) + lag;
}

// Draws the two table indices of each of the length bytes at bytes in
// turn, as the transform draws them, from at on: an equal pair is thrown
// away whole.
// Calls emit(byte, first, second, keep) for each pair drawn, keep 1 for the
// byte's pair and 0 for one thrown away, which emit writes all the same
// and leaves to be written over: no branch on the draws, which about one
// pair in ten would mispredict.
template <bool few = false, typename Emit>
[[gnu::always_inline]] inline void draw_pairs(State &s, BatchMaker make, const std::uint8_t *&at,
                                              const unsigned char *bytes, std::size_t length, Emit emit)
{
    const unsigned char *const end = bytes + length;
    const std::uint8_t *const batch_end = s.indices + batch;
    // A pair starting before this has both its draws in the batch.
    const std::uint8_t *const last_pair = batch_end - 1;
    while (bytes != end) {
        if (at >= last_pair) {
            // A pair that runs past the batch: its first draw is the
            // batch's last, its second the next batch's first.
            const std::uint32_t first = at != batch_end ? *at : prime_count;
            refill(s, make);
            at = s.indices;
            if (first != prime_count) {
                const std::uint32_t second = *at++;
                const auto keep = static_cast<std::size_t>(first != second);
                emit(*bytes, first, second, keep);
                bytes += keep;
                continue;
            }
        }
        // The pair at, whole in the batch.  (Not one body in a lambda for
        // both ways: a sanitizer build would give the lambda object a
        // cleanup and the library the C++ runtime's personality routine.)
        if constexpr (few) { // NOLINT(bugprone-branch-clone)
            // A few bytes: a pair at a time, the batch's end asked after
            // each, costs less than counting the pairs to it.
            const std::size_t keep = at[batch]; // first != second, drawn with the batch
            emit(*bytes, at[0], at[1], keep);
            bytes += keep;
            at += 2;
        } else {
            // Whole pairs to the batch's end, or as many as there are bytes
            // left, at most: each pair takes one byte or none, so the one
            // count bounds both.
            const auto pairs =
                std::min(static_cast<std::size_t>(last_pair - at + 1) / 2, static_cast<std::size_t>(end - bytes));
            const std::uint8_t *const stop = at + 2 * pairs;
#pragma GCC unroll 4
            for (; at != stop; at += 2) {
                const std::size_t keep = at[batch];
                emit(*bytes, at[0], at[1], keep);
                bytes += keep;
            }
        }
    }
}

// Writes a pair's two fields at dst, and moves dst past them if keep is 1:
// each field read once, as a word, its length taken from it.
[[gnu::always_inline]] inline void put_fields(char *&dst, unsigned char byte, std::uint32_t first, std::uint32_t second,
                                              std::size_t keep)
{
    const auto &row = fields[byte];
    std::uint64_t first_field = 0;
    std::uint64_t second_field = 0;
    std::memcpy(&first_field, &row[first], sizeof(Field));
    std::memcpy(&second_field, &row[second], sizeof(Field));
    const std::size_t first_length = primepairs_detail::field_length(first_field);
    std::memcpy(dst, &first_field, sizeof(Field));
    std::memcpy(dst + first_length, &second_field, sizeof(Field));
    dst += (first_length + primepairs_detail::field_length(second_field)) * keep;
}

// Writes the fields of length bytes at dst, drawing from next on, which it
// moves past the draws; returns where the fields end.  A pair thrown away
// is written where the next byte's goes: the fields' copies of the last
// byte's pair reach furthest, 12 bytes per byte before it and 14 for it.
char *encode_fields(State &s, BatchMaker make, const std::uint8_t *&next, const unsigned char *bytes,
                    std::size_t length, char *dst)
{
    // A copy the caller cannot see, so that the compiler keeps it in a
    // register: the fields' stores could otherwise write over the caller's.
    const std::uint8_t *at = next;
    draw_pairs(s, make, at, bytes, length,
               [&dst](unsigned char byte, std::uint32_t first, std::uint32_t second, std::size_t keep) {
                   put_fields(dst, byte, first, second, keep);
               });
    next = at;
    return dst;
}

// Short lines one after another, from p, where a line starts: each byte's
// fields, and a newline for each delimiter, until a line reaches
// short_text bytes; returns where it stopped, at end or within that line.
// A line of one byte costs a byte's fields and a newline, not a search for
// its end and a call.
const unsigned char *encode_short_lines(State &s, BatchMaker make, const std::uint8_t *&next, const unsigned char *p,
                                        const unsigned char *end, unsigned char delimiter, char *&text)
{
    // Copies the caller cannot see, kept in registers (as encode_fields does).
    const std::uint8_t *at = next;
    char *dst = text;
    const auto emit = [&dst](unsigned char byte, std::uint32_t first, std::uint32_t second, std::size_t keep) {
        put_fields(dst, byte, first, second, keep);
    };
    // A pair starting before this has both its draws in the batch.
    const std::uint8_t *const last_pair = s.indices + batch - 1;
    std::size_t in_line = 0;
    while (p != end) {
        const unsigned char byte = *p;
        if (byte == delimiter) {
            *dst++ = '\n';
            ++p;
            in_line = 0;
            continue;
        }
        if (in_line == short_text) {
            break;
        }
        if (at >= last_pair) {
            // At the batch's end, the byte the general way.
            draw_pairs<true>(s, make, at, p, 1, emit);
            ++p;
            ++in_line;
            continue;
        }
        const std::size_t keep = at[batch]; // first != second, drawn with the batch
        emit(byte, at[0], at[1], keep);
        at += 2;
        p += keep;
        in_line += keep;
    }
    next = at;
    text = dst;
    return p;
}

// The first delimiter from p on, or a null pointer.  The first eight bytes
// are searched in a register, so that a short line costs no call.
const unsigned char *find_delimiter(const unsigned char *p, const unsigned char *end, unsigned char delimiter)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    if (end - p >= 8) {
        const std::uint64_t bytes = primepairs_detail::load_eight(p);
        // Zero where the delimiter is; the lowest zero byte's high bit is
        // set exactly (a borrow can only mark bytes above it).
        const std::uint64_t x = bytes ^ (delimiter * ones);
        const std::uint64_t zeros = (x - ones) & ~x & (0x80 * ones);
        if (zeros != 0) {
            return p + std::countr_zero(zeros) / 8;
        }
        p += 8;
    }
    return static_cast<const unsigned char *>(std::memchr(p, delimiter, static_cast<std::size_t>(end - p)));
}

// The pairs draw_pairs would draw for length bytes: counted, and kept in
// pairs (the first index plus 16 times the second) where keep is set.  An
// attempt takes two draws, and a byte when they differ; one that does not
// is written where the next byte's goes.
template <bool keep> void draw_kept_pairs(State &s, std::size_t length, std::uint8_t *pairs)
{
    const primepairs_detail::CpuPaths paths = primepairs_detail::cpu_paths();
    const BatchMaker make{paths.next_batch, paths.draw_indices};
    const std::uint8_t *at = next_draw(s);
    const std::uint8_t *const batch_end = s.indices + batch;
    // A pair starting before this has both its draws in the batch.
    const std::uint8_t *const last_pair = batch_end - 1;
    while (length != 0) {
        if (at >= last_pair) {
            // A pair that runs past the batch, as draw_pairs takes it.
            const std::uint32_t first = at != batch_end ? *at : prime_count;
            refill(s, make);
            at = s.indices;
            if (first != prime_count) {
                const std::uint32_t second = *at++;
                const auto kept = static_cast<std::size_t>(first != second);
                if constexpr (keep) {
                    *pairs = static_cast<std::uint8_t>(first | second << 4U);
                    pairs += kept;
                }
                length -= kept;
                continue;
            }
        }
        if constexpr (keep) {
            // 32 attempts a step, while they are in the batch and the
            // pairs have room for the 32 bytes a step writes.
            for (; paths.keep_pairs != nullptr && batch_end - at >= 64 && length >= 32; at += 64) {
                const std::size_t kept = paths.keep_pairs(at, batch, pairs);
                pairs += kept;
                length -= kept;
            }
        }
        // As many attempts as bytes are left, at most, each taking one or none.
        const auto attempts = std::min(static_cast<std::size_t>(last_pair - at + 1) / 2, length);
        const std::uint8_t *const stop = at + 2 * attempts;
        std::size_t kept = 0;
        for (; at != stop; at += 2) {
            if constexpr (keep) {
                *pairs = static_cast<std::uint8_t>(at[0] | at[1] << 4U);
                pairs += at[batch];
            }
            kept += at[batch]; // first != second, drawn with the batch
        }
        length -= kept;
    }
    set_next_draw(s, at);
}

// Makes count attempts, as draw_kept_pairs takes them, and keeps the pair
// of each whose draws differ in pairs; returns how many it kept.  Each
// attempt writes its pair where the next one kept goes, which is never
// past the attempt's own place: so nothing is written past count bytes.
std::size_t draw_attempts(State &s, std::size_t count, std::uint8_t *pairs)
{
    const primepairs_detail::CpuPaths paths = primepairs_detail::cpu_paths();
    const BatchMaker make{paths.next_batch, paths.draw_indices};
    std::uint8_t *out = pairs;
    const std::uint8_t *at = next_draw(s);
    const std::uint8_t *const batch_end = s.indices + batch;
    // An attempt starting before this has both its draws in the batch.
    const std::uint8_t *const last_pair = batch_end - 1;
    while (count != 0) {
        if (at >= last_pair) {
            // An attempt that runs past the batch, as draw_pairs takes it.
            const std::uint32_t first = at != batch_end ? *at : prime_count;
            refill(s, make);
            at = s.indices;
            if (first != prime_count) {
                const std::uint32_t second = *at++;
                *out = static_cast<std::uint8_t>(first | second << 4U);
                out += static_cast<std::size_t>(first != second);
                --count;
                continue;
            }
        }
        // 32 attempts a step, while they are in the batch and 32 are left:
        // the 32 bytes a step writes then end within the count's.
        for (; paths.keep_pairs != nullptr && batch_end - at >= 64 && count >= 32; at += 64) {
            out += paths.keep_pairs(at, batch, out);
            count -= 32;
        }
        const auto attempts = std::min(static_cast<std::size_t>(last_pair - at + 1) / 2, count);
        const std::uint8_t *const stop = at + 2 * attempts;
        for (; at != stop; at += 2) {
            *out = static_cast<std::uint8_t>(at[0] | at[1] << 4U);
            out += at[batch]; // first != second, drawn with the batch
        }
        count -= attempts;
    }
    set_next_draw(s, at);
    return static_cast<std::size_t>(out - pairs);
}

// The words srand(seed) starts from, r[0 .. 34): those after them are
// each the sum of the words 31 and 3 before.
void seed_words(std::uint32_t seed, std::uint32_t *r)
{
    primepairs_detail::seed_words(seed, r);
    for (std::uint32_t i = lag; i < lag + 3; ++i) {
        r[i] = r[i - lag];
    }
}

// A jump ahead.  The words follow a linear recurrence, r[i + 31] = r[i] +
// r[i + 28], so a word n ahead of any 31 in a row (from r[3] on) is a sum
// of them: r[k + n] = sum of c[j] r[k + j], where x^n modulo x^31 - x^28
// - 1 is the sum of c[j] x^j, in the words' own arithmetic, modulo 2^32.
// A polynomial of degree below 31, by its coefficients from x^0 up, and a
// 32nd, always 0, that makes the loops over it whole vectors.
using Polynomial = std::array<std::uint32_t, 32>;
using Product = std::array<std::uint32_t, 64>;

// A product of two, of degree up to 60, modulo x^31 - x^28 - 1: x^(31 + t)
// is x^(28 + t) + x^t.  From the top down, what lands at 31 or above is
// taken down in turn: high[t] is all that reaches x^(31 + t), its own
// coefficient and high[t + 3].
constexpr Polynomial reduce(const Product &product)
{
    std::array<std::uint32_t, lag + 2> high{};
    for (std::size_t t = lag - 1; t-- > 0;) {
        high[t] = product[lag + t] + high[t + 3];
    }
    Polynomial reduced{};
    for (std::size_t k = 0; k < lag; ++k) {
        reduced[k] = product[k] + high[k];
    }
    for (std::size_t k = lag - 3; k < lag; ++k) {
        reduced[k] += high[k - (lag - 3)];
    }
    return reduced;
}

// Each of a and b as two halves of 16 coefficients, low + x^16 high: the
// product is low * low, x^32 high * high, and x^16 times the cross terms,
// which are (sum of halves) * (sum of halves) less the other two.  Three
// products of halves take a quarter less work than one of the whole.
Polynomial multiply(const Polynomial &a, const Polynomial &b)
{
    using Half = std::array<std::uint32_t, 16>;
    using HalfProduct = std::array<std::uint32_t, 32>;
    constexpr std::size_t half = Half{}.size();
    Half a_sum{};
    Half b_sum{};
    for (std::size_t i = 0; i < half; ++i) {
        a_sum[i] = a[i] + a[half + i];
        b_sum[i] = b[i] + b[half + i];
    }
    HalfProduct low{};
    HalfProduct high{};
    HalfProduct sums{};
    for (std::size_t i = 0; i < half; ++i) {
        for (std::size_t j = 0; j < half; ++j) {
            low[i + j] += a[i] * b[j];
            high[i + j] += a[half + i] * b[half + j];
            sums[i + j] += a_sum[i] * b_sum[j];
        }
    }
    Product product{};
    for (std::size_t k = 0; k < low.size(); ++k) {
        product[k] += low[k];
        product[half + k] += sums[k] - low[k] - high[k];
        product[2 * half + k] += high[k];
    }
    return reduce(product);
}

// Each product of two coefficients that differ made once, and counted
// twice: half the work, where the tables below are made.
constexpr Polynomial square(const Polynomial &a)
{
    Product product{};
    for (std::size_t i = 0; i < lag; ++i) {
        product[2 * i] += a[i] * a[i];
        const std::uint32_t twice = 2 * a[i];
        for (std::size_t j = i + 1; j < lag; ++j) {
            product[i + j] += twice * a[j];
        }
    }
    return reduce(product);
}

// A jump's last 5 bits move the words it starts from, which costs nothing;
// the rest of it multiplies powers of x^32 from these tables, made when the
// library is built: x^(32 * 2^k), and x^(-32 * 2^k) from x^-1, which is
// x^30 - x^27 (times x, x^31 - x^28 is 1).  With powers of either sign, at
// most one bit in two of a jump takes a multiplication: 30 at most for
// any 64-bit jump, 20 for most, against 59 squarings from x alone.
constexpr std::size_t power_bits = 5;
constexpr std::size_t power_count = 64 - power_bits + 1;
using Powers = std::array<Polynomial, power_count>;

constexpr Powers powers_from(Polynomial p)
{
    for (std::size_t i = 0; i < power_bits; ++i) {
        p = square(p);
    }
    Powers powers{};
    for (Polynomial &power : powers) {
        power = p;
        p = square(p);
    }
    return powers;
}

constexpr Powers powers_ahead = powers_from(Polynomial{0, 1});
constexpr Powers powers_back = [] {
    Polynomial inverse{};
    inverse[lag - 1] = 1;
    inverse[lag - 4] = ~std::uint32_t{0};
    return powers_from(inverse);
}();

// x^(32 * q), q below 2^59: q's digits in its non-adjacent form, each 0, 1
// or -1 and no two nonzero side by side, pick a power each.
Polynomial power_of_x32(std::uint64_t q)
{
    Polynomial p{1};
    bool first = true;
    for (std::size_t k = 0; q != 0; ++k, q >>= 1U) {
        if ((q & 1U) == 0) {
            continue;
        }
        // 1 where q is 1 modulo 4, -1 where it is 3, and q's next bit 0.
        const bool back = (q & 2U) != 0;
        const Polynomial &power = back ? powers_back[k] : powers_ahead[k];
        p = first ? power : multiply(p, power);
        first = false;
        q = back ? q + 1 : q - 1;
    }
    return p;
}

} // namespace

extern "C" {

void primepairs_random_seed(primepairs_random *random, std::uint32_t seed)
{
    std::uint32_t r[lag + 3];
    seed_words(seed, r);
    // The lag's words before r[34] are r[3 .. 34); then the discarded
    // words are drawn and thrown away.
    std::memcpy(random->words + batch, r + 3, lag * sizeof r[0]);
    random->next = lag + batch;
    for (std::uint32_t i = 0; i < discarded; ++i) {
        (void)next_value(*random);
    }
}

std::int32_t primepairs_random_next(primepairs_random *random)
{
    return static_cast<std::int32_t>(next_value(*random));
}

void primepairs_random_seek(primepairs_random *random, std::uint32_t seed, std::uint64_t draws)
{
    // The first value drawn is r[344] >> 1, the lag's words before it
    // r[313 .. 344).  draws' last 5 bits move those words on, and the rest
    // of it, a multiple of 32, is a jump from the 31 moved words and the
    // 30 after them.
    constexpr std::uint32_t first_drawn = primepairs_detail::generator_first_kept;
    constexpr std::uint32_t shifts = 1U << power_bits;
    std::uint32_t r[first_drawn + shifts + lag - 1];
    seed_words(seed, r);
    // The word three before each kept in registers: read back from the
    // array two at a time, as a compiler's vectors read them, each read
    // spans two words stored one at a time and waits on both stores.
    std::uint32_t before[3] = {r[lag], r[lag + 1], r[lag + 2]};
    for (std::uint32_t i = lag + 3; i < std::size(r); ++i) {
        r[i] = r[i - lag] + before[0];
        before[0] = before[1];
        before[1] = before[2];
        before[2] = r[i];
    }
    const std::uint32_t *const from = r + (first_drawn - lag) + static_cast<std::size_t>(draws & (shifts - 1));
    // The lag's words before the next draw: word j of them is the sum of
    // c[i] from[i + j].
    const Polynomial c = power_of_x32(draws >> power_bits);
    std::array<std::uint32_t, lag> words{};
    for (std::uint32_t i = 0; i < lag; ++i) {
        for (std::uint32_t j = 0; j < lag; ++j) {
            words[j] += c[i] * from[i + j];
        }
    }
    std::memcpy(random->words + batch, words.data(), sizeof words);
    // As seeding leaves it: the next draw makes a batch.
    random->next = lag + batch;
}

void primepairs_random_skip(primepairs_random *random, std::size_t length)
{
    draw_kept_pairs<false>(*random, length, nullptr);
}

void primepairs_random_pairs(primepairs_random *random, std::size_t count, std::uint8_t *pairs)
{
    draw_kept_pairs<true>(*random, count, pairs);
}

std::size_t primepairs_random_attempts(primepairs_random *random, std::size_t attempts, std::uint8_t *pairs)
{
    return draw_attempts(*random, attempts, pairs);
}

void primepairs_encode_random(primepairs_random *random, const void *bytes, std::size_t length, std::int32_t *values)
{
    std::int32_t *out = values;
    const std::uint8_t *at = next_draw(*random);
    // A pair thrown away is written where the next byte's goes, so within
    // the length's values.
    draw_pairs(*random, best_batch_maker(), at, static_cast<const unsigned char *>(bytes), length,
               [&out](unsigned char byte, std::uint32_t first, std::uint32_t second, std::size_t keep) {
                   // Bytes are signed whatever the platform's char: 0xE9 is -23.
                   const std::int32_t value = static_cast<signed char>(byte);
                   out[0] = value * prime_table[first];
                   out[1] = value * prime_table[second];
                   out += 2 * keep;
               });
    set_next_draw(*random, at);
}

std::size_t primepairs_encode_text(primepairs_random *random, const void *bytes, std::size_t length, char *text)
{
    const std::uint8_t *at = next_draw(*random);
    const char *const end =
        encode_fields(*random, best_batch_maker(), at, static_cast<const unsigned char *>(bytes), length, text);
    set_next_draw(*random, at);
    return static_cast<std::size_t>(end - text);
}

std::size_t primepairs_encode_lines(primepairs_random *random, const void *bytes, std::size_t length, int delimiter,
                                    char *text)
{
    const BatchMaker make = best_batch_maker();
    const auto *p = static_cast<const unsigned char *>(bytes);
    const unsigned char *const end = p + length;
    char *dst = text;
    const std::uint8_t *at = next_draw(*random);
    while (p != end) {
        // An empty line draws nothing: a run of them costs a byte each, not
        // a search and a call each.
        if (*p == static_cast<unsigned char>(delimiter)) {
            *dst++ = '\n';
            ++p;
            continue;
        }
        const unsigned char *const found = find_delimiter(p, end, static_cast<unsigned char>(delimiter));
        const unsigned char *const line_end = found != nullptr ? found : end;
        const auto line_length = static_cast<std::size_t>(line_end - p);
        if (line_length < short_text) {
            p = encode_short_lines(*random, make, at, p, end, static_cast<unsigned char>(delimiter), dst);
            continue;
        }
        dst = encode_fields(*random, make, at, p, line_length, dst);
        if (found == nullptr) {
            break;
        }
        *dst++ = '\n';
        p = found + 1;
    }
    set_next_draw(*random, at);
    return static_cast<std::size_t>(dst - text);
}

std::size_t primepairs_format_lines(const void *bytes, std::size_t length, int delimiter, const std::uint8_t *pairs,
                                    char *text)
{
    const auto *p = static_cast<const unsigned char *>(bytes);
    const unsigned char *const end = p + length;
    const auto ends = static_cast<unsigned char>(delimiter);
    char *dst = text;
    // Indices of 10 to 15 are no prime's: their fields are empty.
    while (p != end) {
        // A run of empty lines costs a byte each.
        if (*p == ends) {
            *dst++ = '\n';
            ++p;
            continue;
        }
        // A line's first bytes one at a time, so that a short line costs
        // no search for its end.
        const unsigned char *const first_bytes = p + std::min<std::ptrdiff_t>(end - p, short_text);
        for (; p != first_bytes && *p != ends; ++p, ++pairs) {
            put_fields(dst, *p, *pairs & 15U, *pairs >> 4U, 1);
        }
        // Its end, if it came, is written above.
        if (p == end || *p == ends) {
            continue;
        }
        // A longer line's rest at once.
        const unsigned char *const found = find_delimiter(p, end, ends);
        const unsigned char *const line_end = found != nullptr ? found : end;
        for (; p != line_end; ++p, ++pairs) {
            put_fields(dst, *p, *pairs & 15U, *pairs >> 4U, 1);
        }
        if (found == nullptr) {
            break;
        }
        *dst++ = '\n';
        p = found + 1;
    }
    return static_cast<std::size_t>(dst - text);
}

} // extern "C"
