#include "messages.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char *name_of_program = "primepairs";

// Adds text to the line, leaving room for its newline; false when it does not fit.
template <std::size_t size> bool append(char (&line)[size], std::size_t &used, const char *text)
{
    const std::size_t length = std::strlen(text);
    if (used + length >= size) {
        return false;
    }
    std::copy(text, text + length, line + used);
    used += length;
    return true;
}

} // namespace

void set_program_name(const char *name)
{
    name_of_program = name;
}

const char *program_name()
{
    return name_of_program;
}

void say(std::initializer_list<const char *> parts)
{
    (void)std::fflush(stdout);
    // One write for the line when it fits, so that it is not split among
    // other writers' lines; a longer one in parts.
    char line[1024];
    std::size_t used = 0;
    bool fits = append(line, used, name_of_program) && append(line, used, ": ");
    for (const char *part : parts) {
        fits = fits && append(line, used, part);
    }
    if (fits) {
        line[used++] = '\n';
        (void)std::fwrite(line, 1, used, stderr);
        return;
    }
    (void)std::fputs(name_of_program, stderr);
    (void)std::fputs(": ", stderr);
    for (const char *part : parts) {
        (void)std::fputs(part, stderr);
    }
    (void)std::fputc('\n', stderr);
}

int fail(const char *what, const char *why)
{
    if (why != nullptr) {
        say({what, ": ", why});
    } else {
        say({what});
    }
    return EXIT_FAILURE;
}
