/*
 * Turns a command line into callbacks, a list of files and an exit status. One pass over argv
 * matches each option word against the program's table and hands its id and argument to on_option
 * at once, so options before a faulty one have already taken effect when the fault is reported.
 * The other words are packed towards the front of the same argv. Errors about options go through
 * say, then the hint at --help, and come back as usage_error; -1 alone means go on.
 */
#include "options.h"

#include "messages.h"
#include "output.h"
#include "quoting.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool parse_number(const char *text, std::uint64_t max, std::uint64_t &value)
{
    std::uint64_t number = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        const auto digit = static_cast<unsigned>(*p - '0');
        // Tested before multiplying, as the product might wrap. With max 255 and "256", number is
        // 25 at the digit 6 and (255 - 6) / 10 is 24, so it is refused; for "255" the limit is 25,
        // and it passes.
        if (number > (max - digit) / 10) {
            return false;
        }
        number = number * 10 + digit;
    }
    // Empty text also gets here and stores 0, though the result is false; a refused character or
    // digit leaves value untouched.
    value = number;
    return *text != '\0';
}

int usage_failure()
{
    (void)std::fprintf(stderr, "Try '%s --help' for more information.\n", program_name());
    return usage_error;
}

int print_and_close(const char *text)
{
    // A failure here shows in the stream's error flag, which close_stdout reads.
    (void)std::fputs(text, stdout);
    return close_stdout(EXIT_SUCCESS);
}

int usage_error_about(const char *before, const char *arg, const char *after)
{
    char *shown = shown_name(arg);
    // A changed name already carries its own quoting, so plain quotes are added only to an
    // unchanged one, or when shown is null.
    if (shown != nullptr && std::strcmp(shown, arg) != 0) {
        say({before, shown, after});
    } else {
        say({before, "'", arg, "'", after});
    }
    std::free(shown);
    return usage_failure();
}

namespace {

// A match means long_name has at least length characters, so find_long may read long_name[length].
// A length of 0, as from "--=x", matches every option.
bool names(const Option &option, const char *name, std::size_t length)
{
    return std::strncmp(option.long_name, name, length) == 0;
}

// The long option that name (its first length bytes) names exactly, or
// alone as a start of it.  Null when none does, with *ambiguous set when
// several begin so.
const Option *find_long(const char *name, std::size_t length, const Option *options, std::size_t count, bool *ambiguous)
{
    const Option *found = nullptr;
    *ambiguous = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!names(options[i], name, length)) {
            continue;
        }
        // An exact name wins at once, even after longer names that begin with it have set
        // *ambiguous.
        if (options[i].long_name[length] == '\0') {
            *ambiguous = false;
            return &options[i];
        }
        *ambiguous = found != nullptr;
        found = found == nullptr ? &options[i] : found;
    }
    return *ambiguous ? nullptr : found;
}

// "option '--ver' is ambiguous; possibilities: '--verbose' '--version'".
int ambiguous_option(const char *arg, const char *name, std::size_t length, const Option *options, std::size_t count)
{
    char possibilities[512] = " is ambiguous; possibilities:";
    std::size_t used = std::strlen(possibilities);
    // snprintf returns the length it wanted, so a cut-off name can push used past the array; this
    // test then ends the loop before the size left would wrap.
    for (std::size_t i = 0; i < count && used < sizeof possibilities; ++i) {
        if (names(options[i], name, length)) {
            const int wrote =
                std::snprintf(possibilities + used, sizeof possibilities - used, " '--%s'", options[i].long_name);
            used += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
        }
    }
    return usage_error_about("option ", arg, possibilities);
}

const Option *find_short(char name, const Option *options, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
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
            // *files stays below i before this step, so the write never lands on a word still to
            // be read. From "-z a -- -b", argv[1] becomes a, argv[2] becomes -b, and *files is 2.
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
            bool ambiguous = false;
            const Option *option = find_long(name, length, options, option_count, &ambiguous);
            if (ambiguous) {
                return ambiguous_option(arg, name, length, options, option_count);
            }
            if (option == nullptr) {
                return usage_error_about("unrecognized option ", arg, "");
            }
            // "--name=" gives an empty argument, not a missing one.
            const char *argument = equals != nullptr ? equals + 1 : nullptr;
            if (!option->takes_argument && argument != nullptr) {
                say({"option '--", option->long_name, "' doesn't allow an argument"});
                return usage_failure();
            }
            if (option->takes_argument && argument == nullptr) {
                if (i + 1 == argc) {
                    say({"option '--", option->long_name, "' requires an argument"});
                    return usage_failure();
                }
                // The next word is taken whatever it looks like, "--" included, and the outer loop
                // then skips it.
                argument = argv[++i];
            }
            status = on_option(context, option->id, argument);
        } else {
            // For -zT4, z is called without an argument, then T gets "4" and ends the word. A
            // status of 0 or more from one letter keeps the later ones from being handled.
            for (const char *c = arg + 1; *c != '\0' && status < 0; ++c) {
                const Option *option = find_short(*c, options, option_count);
                const char letter[2] = {*c, '\0'};
                if (option == nullptr) {
                    return usage_error_about("invalid option -- ", letter, "");
                }
                if (!option->takes_argument) {
                    status = on_option(context, option->id, nullptr);
                    continue;
                }
                // The rest of the word is the argument (-T4), or the next word is (-T 4).
                const char *argument = c[1] != '\0' ? c + 1 : (i + 1 < argc ? argv[++i] : nullptr);
                if (argument == nullptr) {
                    return usage_error_about("option requires an argument -- ", letter, "");
                }
                status = on_option(context, option->id, argument);
                break;
            }
        }
        if (status >= 0) {
            return status;
        }
    }
    return -1;
}
