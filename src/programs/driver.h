// What the programs do alike: their error lines, their options, and
// standard output closed before the exit status is decided.  None of it
// needs the C++ runtime library, which the programs do not load.
#ifndef PRIMEPAIRS_DRIVER_H
#define PRIMEPAIRS_DRIVER_H

#include <cstddef>

// The status of a usage error, as GNU's tools give it.
inline constexpr int usage_error = 2;

// The name every error line starts with; each program sets it first thing.
void set_program_name(const char *name);
const char *program_name();

// Writes "NAME: what: why" (or "NAME: what" without why) to standard error
// and returns EXIT_FAILURE, for `return fail(...)`.
int fail(const char *what, const char *why = nullptr);

// A file name as messages show it: as it is, unless it holds a control
// character, which would break the message's one line; then quoted as a
// shell would read it back, 'a'$'\n''b'.  The result is malloc'd, or a
// null pointer when there is no memory.
char *shown_name(const char *name);

// Closes standard output so that output still in its buffer is written now:
// a full disk or a closed descriptor is reported, and turns status into
// EXIT_FAILURE.  Returns status otherwise.
int close_stdout(int status);

// Standard input and output carry bytes exactly, with no CR LF translation
// and no end-of-file byte, on platforms whose streams would otherwise do so.
void set_binary_stdio();

// One option a program takes: --long_name, and -short_name unless that is 0.
struct Option {
    const char *long_name;
    char short_name;
    bool takes_argument; // long form only: --name=VALUE or --name VALUE
    int id;
};

// Reads the options among argv[1 .. argc), wherever they stand before "--",
// and moves the other arguments, the files, to argv[1 .. *files].  Calls
// on_option(context, id, argument) for each option in order, which returns
// a status to exit with, or -1 to go on.  A short option may stand with
// others (-zx).  An unknown option, or a missing or unwanted argument, is
// reported as GNU getopt reports it, with a pointer to --help, and gives
// usage_error.  Returns -1 when the program goes on, or the status to exit
// with.
int parse_options(int argc, char *argv[], const Option *options, std::size_t option_count,
                  int (*on_option)(void *context, int id, const char *argument), void *context, int *files);

// Tells a user where to look after a usage error, as GNU's tools do, and
// returns usage_error.
int usage_failure();

// Prints text (the --help or --version text) and exits with its status.
int print_and_exit(const char *text);

#endif
