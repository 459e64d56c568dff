// primepairs: prints each byte of a text times two different primes.
#include "messages.h"
#include "output.h"
#include "value_line.h"

#include <primepairs/transform.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#ifdef __MINGW32__
// The text is taken as given: MinGW's start-up must not expand "*.txt".
extern "C" {
int _dowildcard = 0; // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
}
#endif

int main(int argc, char *argv[])
{
    set_program_name("primepairs");
    if (argc < 2) {
        // A failure here shows in the stream's error flag, which close_stdout reads.
        (void)std::fputs("Give me a string\n", stdout);
        return close_stdout(EXIT_FAILURE);
    }

    // Whole seconds, low 32 bits: two runs within one second print the same line.
    std::srand(static_cast<unsigned>(static_cast<std::uint32_t>(std::time(nullptr))));

    std::int32_t count = 0;
    std::int32_t *values = Tr4NsF0rm(argv[1], &count);
    if (values == nullptr) {
        return fail("out of memory");
    }

    const int error = write_value_line(write_stdout, nullptr, values, count);
    std::free(values);
    if (error != 0) {
        return fail("write error", std::strerror(error));
    }
    return close_stdout(EXIT_SUCCESS);
}
