/*
 * Gives command-line programs their error lines, shell-style quoting of file names, option parsing
 * and a checked close of standard output. The program name is shared state: error lines and the
 * --help hint read it, so it has to be set before anything can fail. parse_options hands options
 * to a callback and packs the file operands to the front of argv, and its result tells the caller
 * to go on or to exit. close_stdout belongs last, since nothing can be printed to standard output
 * after it.
 */
#include "driver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Only the pointer is kept, so the string given to set_program_name must outlive every later
// message.
const char *name_of_program = "primepairs";

// Takes an unsigned char so that bytes from 0x80 up, as in UTF-8 names, are not negative and don't
// count as control characters.
bool is_control(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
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

int fail(const char *what, const char *why)
{
    // Whatever the program has written to standard output comes first.
    (void)std::fflush(stdout);
    if (why != nullptr) {
        (void)std::fprintf(stderr, "%s: %s: %s\n", name_of_program, what, why);
    } else {
        (void)std::fprintf(stderr, "%s: %s\n", name_of_program, what);
    }
    return EXIT_FAILURE;
}

char *shown_name(const char *name)
{
    const std::size_t length = std::strlen(name);
    bool plain = true;
    // Only control characters make a name need quoting: a name with just a quote or a space in it
    // is copied unchanged.
    for (std::size_t i = 0; i < length; ++i) {
        plain = plain && !is_control(static_cast<unsigned char>(name[i]));
    }
    // At worst each byte becomes '$'\ooo'' (9 bytes) or ''\''' (4 bytes).
    auto *shown = static_cast<char *>(std::malloc(plain ? length + 1 : 9 * length + 3));
    if (shown == nullptr || plain) {
        return shown == nullptr ? nullptr : static_cast<char *>(std::memcpy(shown, name, length + 1));
    }
    // Printable runs go in '...', control characters in $'...', a quote as \'.
    char *out = shown;
    bool in_quotes = false;
    // in_quotes tells whether a '...' run is open; it is closed before an escape and reopened by
    // the next printable byte. So it's followed by a newline becomes 'it'\''s'$'\n'.
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (is_control(c) || c == '\'') {
            if (in_quotes) {
                *out++ = '\'';
                in_quotes = false;
            }
            if (c == '\'') {
                out += std::sprintf(out, "\\'");
                continue;
            }
            const char *escape = c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : nullptr;
            if (escape != nullptr) {
                out += std::sprintf(out, "$'%s'", escape);
            } else {
                // Control characters without a short escape are written as three octal digits:
                // byte 0x1B gives $'\033'.
                out += std::sprintf(out, "$'\\%03o'", static_cast<unsigned>(c));
            }
            continue;
        }
        if (!in_quotes) {
            *out++ = '\'';
            in_quotes = true;
        }
        *out++ = static_cast<char>(c);
    }
    if (in_quotes) {
        *out++ = '\'';
    }
    *out = '\0';
    return shown;
}

int close_stdout(int status)
{
    // Read before fclose, after which the stream can't be queried; it catches a write that failed
    // earlier even if the close itself succeeds.
    const bool had_error = std::ferror(stdout) != 0;
    errno = 0;
    if (std::fclose(stdout) != 0 || had_error) {
        // errno was cleared above, so 0 here means the failure came earlier and its cause is gone;
        // EIO stands in for it.
        return fail("write error", std::strerror(errno != 0 ? errno : EIO));
    }
    return status;
}

// Does nothing outside Windows. On Windows, call it before the first read or write, as bytes
// already passed through keep their translation.
void set_binary_stdio()
{
#ifdef _WIN32
    (void)_setmode(_fileno(stdin), _O_BINARY);
    (void)_setmode(_fileno(stdout), _O_BINARY);
#endif
}

int usage_failure()
{
    (void)std::fprintf(stderr, "Try '%s --help' for more information.\n", name_of_program);
    return usage_error;
}

int print_and_exit(const char *text)
{
    // A failure here shows in the stream's error flag, which close_stdout reads.
    (void)std::fputs(text, stdout);
    return close_stdout(EXIT_SUCCESS);
}

namespace {

// The long option named by arg (after its "--", up to any '='), or null.
const Option *find_long(const char *name, std::size_t length, const Option *options, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        // The name must match in full, so abbreviations are not found: with length 3, "thr" equals
        // the start of "threads", but long_name[3] is 'e', not the terminator.
        if (std::strncmp(options[i].long_name, name, length) == 0 && options[i].long_name[length] == '\0') {
            return &options[i];
        }
    }
    return nullptr;
}

const Option *find_short(char name, const Option *options, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        // A short_name of 0 marks an option that has only a long form.
        if (options[i].short_name != 0 && options[i].short_name == name) {
            return &options[i];
        }
    }
    return nullptr;
}

} // namespace

int parse_options(int argc, char *argv[], const Option *options, std::size_t option_count,
                  int (*on_option)(void *context, int id, const char *argument), void *context, int *files)
{
    // Options first, wherever they stand; "--" ends them, and "-" is a file.
    *files = 0;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        char *arg = argv[i];
        if (options_done || arg[0] != '-' || arg[1] == '\0') {
            // Packing in place is safe because *files is always below i here, so no unread
            // argument is overwritten; argv[0] stays. From "a -z b", argv[1] and argv[2] become a
            // and b.
            argv[++*files] = arg;
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            options_done = true;
            continue;
        }
        int status = -1;
        if (arg[1] == '-') {
            const char *name = arg + 2;
            const char *equals = std::strchr(name, '=');
            const std::size_t length = equals != nullptr ? static_cast<std::size_t>(equals - name) : std::strlen(name);
            const Option *option = find_long(name, length, options, option_count);
            if (option == nullptr) {
                (void)std::fprintf(stderr, "%s: unrecognized option '%s'\n", name_of_program, arg);
                return usage_failure();
            }
            // "--name=" gives an empty argument, not a null one, so it counts as given.
            const char *argument = equals != nullptr ? equals + 1 : nullptr;
            if (!option->takes_argument && argument != nullptr) {
                (void)std::fprintf(stderr, "%s: option '--%s' doesn't allow an argument\n", name_of_program,
                                   option->long_name);
                return usage_failure();
            }
            if (option->takes_argument && argument == nullptr) {
                if (i + 1 == argc) {
                    (void)std::fprintf(stderr, "%s: option '--%s' requires an argument\n", name_of_program,
                                       option->long_name);
                    return usage_failure();
                }
                // The next argument is taken whatever it looks like, even if it starts with '-',
                // and the loop then skips it.
                argument = argv[++i];
            }
            status = on_option(context, option->id, argument);
        } else {
            // Each letter is an option of its own, so "-zx" makes two calls, unless the first
            // returns a status of 0 or more, which ends the parsing.
            for (const char *c = arg + 1; *c != '\0' && status < 0; ++c) {
                const Option *option = find_short(*c, options, option_count);
                if (option == nullptr) {
                    (void)std::fprintf(stderr, "%s: invalid option -- '%c'\n", name_of_program, *c);
                    return usage_failure();
                }
                status = on_option(context, option->id, nullptr);
            }
        }
        if (status >= 0) {
            return status;
        }
    }
    return -1;
}
