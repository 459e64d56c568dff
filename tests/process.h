// Runs the program as a child process and captures what it does.
#ifndef PRIMEPAIRS_TESTS_PROCESS_H
#define PRIMEPAIRS_TESTS_PROCESS_H

#include <cerrno>
#include <string>
#include <vector>

enum class Stdout {
    pipe,        // captured
    dev_full,    // every write fails with ENOSPC
    closed,      // descriptor 1 not open
    reader_gone, // a pipe whose read end is closed
};

// The ways standard output can fail, with the errno each must be reported
// with; SIGPIPE is ignored for the last, or it would end the program first.
struct OutputFailure {
    const char *name;
    Stdout out;
    int error;
};

inline const std::vector<OutputFailure> output_failures = {
    {"full device", Stdout::dev_full, ENOSPC},
    {"closed standard output", Stdout::closed, EBADF},
    {"reader gone, SIGPIPE ignored", Stdout::reader_gone, EPIPE},
};

struct RunOptions {
    Stdout out = Stdout::pipe;
    bool ignore_sigpipe = false;
    std::vector<std::string> environment; // added to the child's, as NAME=value
    std::string input_file;               // standard input; none (/dev/null) when empty
};

struct RunResult {
    std::string out;
    std::string err;
    int status = -1; // exit status, or -1 when a signal ended the child
    int signal = 0;
};

// Runs program with args (argv[1] on).
RunResult run_program(const std::string &program, const std::vector<std::string> &args, const RunOptions &options = {});

#endif
