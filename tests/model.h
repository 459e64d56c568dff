// What the transform must give, worked out apart from it: the unit tests
// and the fuzz target hold it to this.
#ifndef PRIMEPAIRS_TESTS_MODEL_H
#define PRIMEPAIRS_TESTS_MODEL_H

#include <primepairs/transform.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct Model {
    std::vector<std::int32_t> values;
    std::size_t draws = 0;
};

// Replays the generator from seed: pairs of draws, each an index modulo 10,
// a pair with equal primes thrown away whole.  Byte values are worked out
// from the unsigned byte so that the model does not lean on char's sign.
inline Model model(const std::string &text, unsigned seed)
{
    std::srand(seed);
    Model result;
    auto next = [&result] {
        ++result.draws;
        return primes[std::rand() % 10];
    };
    for (const char ch : text) {
        const int unsigned_byte = static_cast<unsigned char>(ch);
        const int byte = unsigned_byte >= 128 ? unsigned_byte - 256 : unsigned_byte;
        for (;;) {
            const std::int32_t p = next();
            const std::int32_t q = next();
            if (p != q) {
                result.values.push_back(byte * p);
                result.values.push_back(byte * q);
                break;
            }
        }
    }
    return result;
}

#endif
