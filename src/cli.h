// What both programs do alike: the error line with the program's name, and
// standard output closed before the exit status is decided.
#ifndef PRIMEPAIRS_CLI_H
#define PRIMEPAIRS_CLI_H

// The name every error line starts with; each program sets it first thing.
void set_program_name(const char *name);
const char *program_name();

// Writes "NAME: what: why" (or "NAME: what" without why) to standard error
// and returns EXIT_FAILURE, for `return fail(...)`.
int fail(const char *what, const char *why = nullptr);

// Closes standard output so that output still in its buffer is written now:
// a full disk or a closed descriptor is reported, and turns status into
// EXIT_FAILURE.  Returns status otherwise.
int close_stdout(int status);

// Standard input and output carry bytes exactly, with no CR LF translation
// and no end-of-file byte, on platforms whose streams would otherwise do so.
void set_binary_stdio();

#endif
