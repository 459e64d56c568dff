// The programs' command lines, read as GNU's getopt_long reads them.
#ifndef PRIMEPAIRS_OPTIONS_H
#define PRIMEPAIRS_OPTIONS_H

#include <cstddef>
#include <cstdint>

// The status of a usage error, as GNU's tools give it.
inline constexpr int usage_error = 2;

// One option a program takes: --long_name, and -short_name unless that is 0.
struct Option {
    const char *long_name;
    char short_name;
    bool takes_argument; // --name=VALUE or --name VALUE; -nVALUE or -n VALUE
    int id;
};

// Reads the options among argv[1 .. argc), wherever they stand before "--",
// and moves the other arguments, the files, to argv[1 .. *files].  Calls
// on_option(context, id, argument) for each option in order, which returns
// a status to exit with, or -1 to go on.  A long option may be shortened to
// any start that names one option alone (--zero, --ver); a short option may
// stand with others (-zx), and one that takes an argument ends them, the
// rest of the word or the next word being its argument (-zT4, -zT 4).  An
// unknown or ambiguous option, or a missing or unwanted argument, is
// reported as GNU getopt reports it, with a pointer to --help, and gives
// usage_error.  Returns -1 when the program goes on,
// or the status to exit with.
int parse_options(int argc, char *argv[], const Option *options, std::size_t option_count,
                  int (*on_option)(void *context, int id, const char *argument), void *context, int *files);

// Reads text as a decimal number from 0 to max, digits alone: false for
// anything else.
bool parse_number(const char *text, std::uint64_t max, std::uint64_t &value);

// Tells a user where to look after a usage error, as GNU's tools do, and
// returns usage_error.
int usage_failure();

// Says before, then arg in quotes, then after, and returns usage_failure().
// An arg holding a control character is quoted as file names are, so that
// the message stays one line: '--a'$'\n' rather than '--a' and a line break.
int usage_error_about(const char *before, const char *arg, const char *after);

// Prints text (the --help or --version text) on standard output, closes it
// and returns the status to exit with: 0, or 1 when it could not be written.
int print_and_close(const char *text);

#endif
