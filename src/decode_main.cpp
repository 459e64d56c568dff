// primepairs-decode: reads value lines back into their texts.
#include "cli.h"
#include "reader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef PRIMEPAIRS_VERSION
// Stands in when the build defines no version; it must stay a string literal, since --version
// joins it to its neighbours.
#define PRIMEPAIRS_VERSION "unknown"
#endif

namespace {

constexpr int usage_error = 2;

constexpr const char *usage = "Usage: primepairs-decode [FILE]...\n"
                              "Read value lines, as primepairs prints them, and write each line's text.\n"
                              "With no FILE, or when FILE is -, read standard input.\n"
                              "\n"
                              "Each line must hold pairs of nonzero numbers of one sign, each pair a byte's\n"
                              "value times two different primes of the table 2, 3, 5, 7, 11, 13, 17, 19, 23\n"
                              "and 29.  Any other line is refused with a message on standard error, and the\n"
                              "next line is read.\n"
                              "\n"
                              "      --help     display this help and exit\n"
                              "      --version  output version information and exit\n"
                              "\n"
                              "Exit status: 0 if every line was decoded, 1 if a line was refused or input\n"
                              "could not be read or output written, 2 for a usage error.\n";

// Decodes one named input.  Returns false when decoding must stop: output
// can no longer be written, or memory ran out.
bool decode_file(const char *name, bool &failed)
{
    const bool is_stdin = std::strcmp(name, "-") == 0;
    // Cleared so that a failed fopen that leaves errno unset is reported as ENOENT, not with a
    // stale error.
    errno = 0;
    std::FILE *in = is_stdin ? stdin : std::fopen(name, "rb");
    if (in == nullptr) {
        failed = true;
        (void)fail(name, std::strerror(errno != 0 ? errno : ENOENT));
        // An input that cannot be opened marks the run as failed, yet the inputs after it are
        // still decoded.
        return true;
    }
    const DecodeResult result = decode_stream(in, name, stdout, stderr);
    if (is_stdin) {
        // A later "-" reads on from here, as cat does.
        std::clearerr(stdin);
    } else {
        (void)std::fclose(in);
    }
    // Failure only accumulates: a good input after a bad one leaves failed true, so the exit
    // status covers the whole run.
    failed = failed || result.refused != 0 || result.fault != StreamFault::none;
    switch (result.fault) {
    case StreamFault::none:
        return true;
    case StreamFault::read:
        (void)fail(name, std::strerror(result.error));
        return true;
    case StreamFault::write:
        (void)fail("write error", std::strerror(result.error));
        return false;
    case StreamFault::memory:
        (void)fail("out of memory");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    set_program_name("primepairs-decode");
    set_binary_stdio();

    // Options first, wherever they stand; "--" ends them, and "-" is a file.
    int files = 0;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // An empty argument counts as a file name too, since its first character is not '-'.
        if (options_done || arg[0] != '-' || arg[1] == '\0') {
            // File names are packed to the front of argv in place. files never passes i, so no
            // unread argument is overwritten: with "--" and "a", "a" moves from slot 2 to slot 1.
            argv[++files] = argv[i];
        } else if (std::strcmp(arg, "--") == 0) {
            options_done = true;
        } else if (std::strcmp(arg, "--help") == 0) {
            (void)std::fputs(usage, stdout);
            // Acts at once: names were only collected so far, so no input has been opened.
            return close_stdout(EXIT_SUCCESS);
        } else if (std::strcmp(arg, "--version") == 0) {
            (void)std::fputs("primepairs-decode " PRIMEPAIRS_VERSION "\n", stdout);
            return close_stdout(EXIT_SUCCESS);
        } else {
            (void)std::fprintf(stderr, "%s: unrecognized option '%s'; try '%s --help'\n", program_name(), arg,
                               program_name());
            return usage_error;
        }
    }

    // A writable array, because argv holds char pointers. With no arguments it takes slot 1, where
    // argv's closing null stood.
    static char standard_input[] = "-";
    if (files == 0) {
        argv[++files] = standard_input;
    }
    bool failed = false;
    for (int i = 1; i <= files; ++i) {
        if (!decode_file(argv[i], failed)) {
            // The cause is already on standard error; going through close_stdout here could report
            // the same write error twice.
            return EXIT_FAILURE;
        }
    }
    // Output still in the buffer may fail only now, so even a run without refused lines can end in
    // EXIT_FAILURE.
    return close_stdout(failed ? EXIT_FAILURE : EXIT_SUCCESS);
}
