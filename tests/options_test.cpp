// The option parser, as GNU's getopt_long reads a command line: long
// options and their shortenings, short ones alone and together, arguments
// joined and apart, "--" and "-", and the messages of each usage error.
#include "messages.h"
#include "options.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

// Calls parse_options directly on tables of command lines and checks what it reports. For each
// case, parse builds an argv, lets remember record the options as the parser meets them, captures
// standard error, and then reads the files from the front of argv. The program name has to be set
// first, because every error message begins with it. The ids serve only to tell options apart in
// the record.
enum Id { help, version, zero, seed, verbose };

// help and version share "ver" with verbose, which only this table has.
constexpr Option options[] = {
    {"help", 0, false, help},         {"version", 0, false, version},
    {"verbose", 'v', false, verbose}, {"zero-terminated", 'z', false, zero},
    {"seed", 0, true, seed},
};

// What one command line led to. The status is -1 when the program should go on, 0 when --help
// ended the run, and usage_error after a bad option.
struct Parsed {
    std::vector<std::string> seen; // each option as id=argument
    std::vector<std::string> files;
    int status = 0;
    std::string err;
};

// A missing argument is recorded as "-" and an empty one as nothing, so "--zero" gives "2=-" while
// "--seed=" gives "3=". Returning -1 lets parsing continue; another value stops it and becomes the
// status.
int remember(void *context, int id, const char *argument)
{
    auto &seen = *static_cast<std::vector<std::string> *>(context);
    seen.push_back(std::to_string(id) + "=" + (argument != nullptr ? argument : "-"));
    return id == help ? 0 : -1; // --help ends the run, as the programs' does
}

Parsed parse(std::vector<std::string> args)
{
    // Inserted before any pointer is taken, since inserting moves the strings and would leave
    // earlier pointers dangling.
    args.insert(args.begin(), "prog");
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    // A real argv ends with a null pointer that argc does not count, so the count passed below is
    // args.size().
    argv.push_back(nullptr);
    Parsed parsed;
    int files = 0;
    ::testing::internal::CaptureStderr();
    parsed.status = parse_options(static_cast<int>(args.size()), argv.data(), options, std::size(options), remember,
                                  &parsed.seen, &files);
    parsed.err = ::testing::internal::GetCapturedStderr();
    // The parser leaves the files at argv[1] onwards, whatever stood between them: "a
    // --zero-terminated b" gives "a" at 1 and "b" at 2. They are copied because the pointers lead
    // into args, which ends with this call.
    for (int i = 1; i <= files; ++i) {
        parsed.files.emplace_back(argv[static_cast<std::size_t>(i)]);
    }
    return parsed;
}

TEST(ParseOptions, ReadsEverySpelling)
{
    set_program_name("prog");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> seen;
        std::vector<std::string> files;
        int status;
    };
    const std::string z = std::to_string(zero);
    const std::string s = std::to_string(seed);
    const std::string v = std::to_string(verbose);
    // A shortening counts when one option alone starts with it: "--verb" can only be verbose. An
    // option that needs an argument takes the next word even if it looks like an option, as in
    // "--seed --zero". After --help nothing more is read, so "--bogus" brings no error.
    const std::vector<Case> cases = {
        {{}, {}, {}, -1},
        {{"a", "b"}, {}, {"a", "b"}, -1},
        {{"-z", "a"}, {z + "=-"}, {"a"}, -1},
        {{"a", "--zero-terminated", "b"}, {z + "=-"}, {"a", "b"}, -1},
        {{"--zero"}, {z + "=-"}, {}, -1},
        {{"--z"}, {z + "=-"}, {}, -1},
        {{"-zv"}, {z + "=-", v + "=-"}, {}, -1},
        {{"--seed=7"}, {s + "=7"}, {}, -1},
        {{"--seed", "7"}, {s + "=7"}, {}, -1},
        {{"--see=7"}, {s + "=7"}, {}, -1},
        {{"--s", "7", "x"}, {s + "=7"}, {"x"}, -1},
        {{"--seed="}, {s + "="}, {}, -1},
        {{"--seed", "--zero"}, {s + "=--zero"}, {}, -1},
        {{"--verb"}, {v + "=-"}, {}, -1},
        {{"--version"}, {std::to_string(version) + "=-"}, {}, -1},
        {{"--", "-z", "--seed"}, {}, {"-z", "--seed"}, -1},
        {{"-", "--", "-"}, {}, {"-", "-"}, -1},
        {{"--help", "--bogus"}, {std::to_string(help) + "=-"}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Parsed parsed = parse(c.args);
        EXPECT_EQ(parsed.seen, c.seen);
        EXPECT_EQ(parsed.files, c.files);
        EXPECT_EQ(parsed.status, c.status);
        EXPECT_EQ(parsed.err, "");
    }
}

TEST(ParseOptions, SaysEachUsageErrorOnOneLine)
{
    set_program_name("prog");
    const std::string try_help = "Try 'prog --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // "--ver" fits two options, which are listed in table order. A shortened option is named in
    // full once recognised, as "--he=me" shows. In "-zx" the z is accepted before x is refused. A
    // newline in an argument is quoted, which keeps the message on one line.
    const std::vector<Case> cases = {
        {{"--bogus"}, "prog: unrecognized option '--bogus'\n"},
        {{"--zero-terminatedx"}, "prog: unrecognized option '--zero-terminatedx'\n"},
        {{"-x"}, "prog: invalid option -- 'x'\n"},
        {{"-zx"}, "prog: invalid option -- 'x'\n"},
        {{"-\n"}, "prog: invalid option -- $'\\n'\n"},
        {{"--a\nb"}, "prog: unrecognized option '--a'$'\\n''b'\n"},
        {{"--ver"}, "prog: option '--ver' is ambiguous; possibilities: '--version' '--verbose'\n"},
        {{"--help=me"}, "prog: option '--help' doesn't allow an argument\n"},
        {{"--he=me"}, "prog: option '--help' doesn't allow an argument\n"},
        {{"--seed"}, "prog: option '--seed' requires an argument\n"},
        {{"--se"}, "prog: option '--seed' requires an argument\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Parsed parsed = parse(c.args);
        EXPECT_EQ(parsed.status, usage_error);
        // Each message is followed by the hint about --help and nothing else.
        EXPECT_EQ(parsed.err, c.err + try_help);
    }
}

} // namespace
