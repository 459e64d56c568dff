// The programs' messages: one line each on standard error, starting with
// the program's name, as Unix tools write them.
#ifndef PRIMEPAIRS_MESSAGES_H
#define PRIMEPAIRS_MESSAGES_H

#include <initializer_list>

// The name every message starts with; each program sets it first thing.
void set_program_name(const char *name);
const char *program_name();

// Writes "NAME: " and the parts, joined, as one line to standard error,
// after whatever stdio still holds for standard output, so that both sent
// to one place keep their order.
void say(std::initializer_list<const char *> parts);

// Says "NAME: what: why" (or "NAME: what" without why) and returns
// EXIT_FAILURE, for `return fail(...)`.
int fail(const char *what, const char *why = nullptr);

#endif
