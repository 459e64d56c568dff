/*
 * Keeps the name that starts each error line, writes those lines, and closes standard output so
 * that a lost write changes the exit status.
 */
#include "cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

const char *name_of_program = "primepairs";

} // namespace

void set_program_name(const char *name)
{
    // Only the pointer is kept, so the string must outlive later error lines.
    name_of_program = name;
}

const char *program_name()
{
    return name_of_program;
}

int fail(const char *what, const char *why)
{
    if (why != nullptr) {
        (void)std::fprintf(stderr, "%s: %s: %s\n", name_of_program, what, why);
    } else {
        (void)std::fprintf(stderr, "%s: %s\n", name_of_program, what);
    }
    return EXIT_FAILURE;
}

int close_stdout(int status)
{
    // Asked before fclose, after which the stream may not be used.
    const bool had_error = std::ferror(stdout) != 0;
    errno = 0;
    if (std::fclose(stdout) != 0 || had_error) {
        return fail("write error", std::strerror(errno != 0 ? errno : EIO));
    }
    return status;
}

void set_binary_stdio()
{
#ifdef _WIN32
    (void)_setmode(_fileno(stdin), _O_BINARY);
    (void)_setmode(_fileno(stdout), _O_BINARY);
#endif
}
