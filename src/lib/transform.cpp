#include <primepairs/transform.h>

#include "prime_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using primepairs_detail::prime_table;

constexpr int prime_count = prime_table.size();

// One draw: the generator's next value picks a table entry.
std::int32_t draw_prime()
{
    // rand() is the generator the caller seeds; nothing here needs more.
    // Its values are never negative, so the unsigned remainder is the same
    // and takes fewer instructions than the signed one.
    const auto value = static_cast<unsigned>(std::rand()); // NOLINT(cert-msc30-c,cert-msc50-cpp)
    return primes[value % unsigned{prime_count}];
}

} // namespace

extern "C" {

const std::int32_t primes[prime_count] = {prime_table[0], prime_table[1], prime_table[2], prime_table[3],
                                          prime_table[4], prime_table[5], prime_table[6], prime_table[7],
                                          prime_table[8], prime_table[9]};
static_assert(prime_table.size() == 10, "the table above lists ten entries");

void primepairs_encode(const void *bytes, std::size_t length, std::int32_t *values)
{
    const auto *text = static_cast<const signed char *>(bytes);
    for (std::size_t j = 0; j < length; ++j) {
        std::int32_t first = 0;
        std::int32_t second = 0;
        // An equal pair is thrown away whole: both primes are drawn again.
        do {
            first = draw_prime();
            second = draw_prime();
        } while (first == second);
        // Bytes are signed whatever the platform's char: 0xE9 is -23.
        const std::int32_t byte = text[j];
        values[2 * j] = byte * first;
        values[2 * j + 1] = byte * second;
    }
}

std::int32_t *Tr4NsF0rm(const char *text, std::int32_t *count)
{
    const std::size_t length = std::strlen(text);
    // The count is an int32_t: a longer text would overflow it.
    if (length > INT32_MAX / 2) {
        *count = 0;
        return nullptr;
    }
    // The empty text gets a place of its own too, so that a null pointer
    // always means failure.
    auto *values = static_cast<std::int32_t *>(std::calloc(length == 0 ? 1 : 2 * length, sizeof(std::int32_t)));
    if (values == nullptr) {
        *count = 0;
        return nullptr;
    }
    *count = static_cast<std::int32_t>(2 * length);
    primepairs_encode(text, length, values);
    return values;
}

} // extern "C"
