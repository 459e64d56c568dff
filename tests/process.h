// Runs the program as a child process and captures what it does.
#ifndef PRIMEPAIRS_TESTS_PROCESS_H
#define PRIMEPAIRS_TESTS_PROCESS_H

#include <string>
#include <vector>

enum class Stdout {
    pipe,        // captured
    dev_full,    // every write fails with ENOSPC
    closed,      // descriptor 1 not open
    reader_gone, // a pipe whose read end is closed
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
