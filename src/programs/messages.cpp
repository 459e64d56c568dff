#include "messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

const char *name_of_program = "primepairs";

} // namespace

void set_program_name(const char *name)
{
    name_of_program = name;
}

const char *program_name()
{
    return name_of_program;
}

void say(const char *format, ...)
{
    (void)std::fflush(stdout);
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    // One write for the line when it fits, so that it is not split among
    // other writers' lines; a longer one in parts.
    char line[1024];
    const int prefix = std::snprintf(line, sizeof line, "%s: ", name_of_program);
    const int rest = prefix < 0 || prefix >= static_cast<int>(sizeof line)
                         ? -1
                         : std::vsnprintf(line + prefix, sizeof line - static_cast<std::size_t>(prefix), format,
                                          arguments);
    if (rest >= 0 && prefix + rest + 1 < static_cast<int>(sizeof line)) {
        line[prefix + rest] = '\n';
        (void)std::fwrite(line, 1, static_cast<std::size_t>(prefix + rest + 1), stderr);
    } else {
        (void)std::fprintf(stderr, "%s: ", name_of_program);
        (void)std::vfprintf(stderr, format, again);
        (void)std::fputc('\n', stderr);
    }
    va_end(again);
    va_end(arguments);
}

int fail(const char *what, const char *why)
{
    if (why != nullptr) {
        say("%s: %s", what, why);
    } else {
        say("%s", what);
    }
    return EXIT_FAILURE;
}
