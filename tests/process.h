// Runs the program as a child process and captures what it does.
#ifndef PRIMEPAIRS_TESTS_PROCESS_H
#define PRIMEPAIRS_TESTS_PROCESS_H

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class Stdout {
    pipe,        // captured
    dev_full,    // every write fails with ENOSPC
    closed,      // descriptor 1 not open
    reader_gone, // a pipe whose read end is closed
    nonblocking, // captured, through a pipe left non-blocking, as a program may inherit it
    append,      // appended to RunOptions::output_file, as >> does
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
    std::vector<std::string> environment;  // added to the child's, as NAME=value
    std::string input_file;                // standard input; none (/dev/null) when empty
    std::int64_t input_offset = 0;         // input_file already read this far, as by a program before
    std::optional<std::string> input_text; // standard input a pipe, these bytes written into it
    bool input_left_open = false;          // the pipe closed only once the program has ended
    std::string output_file;               // standard output's file, with Stdout::append
    bool merge_error = false;              // standard error into standard output's pipe, as 2>&1
    int timeout_seconds = 0;               // the program killed after as long, so that a hang fails; 0: none
};

struct RunResult {
    std::string out;
    std::string err;
    int status = -1; // exit status, or -1 when a signal ended the child
    int signal = 0;
    bool timed_out = false;         // killed after RunOptions::timeout_seconds
    std::int64_t input_offset = -1; // where input_file's offset was left, or -1 without one
};

// Runs program with args (argv[1] on).
RunResult run_program(const std::string &program, const std::vector<std::string> &args, const RunOptions &options = {});

// A program whose standard input is a pipe the test writes into, bit by
// bit, and whose standard output is read as it comes.  Standard error is
// dropped.
class Child {
  public:
    // With nonblocking_input, the program's end of the pipe is non-blocking,
    // as a program may inherit it.
    Child(const std::string &program, const std::vector<std::string> &args, bool nonblocking_input = false);
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child();

    void write(const std::string &bytes) const;
    // Reads standard output until what was read ends with until, or seconds
    // pass; returns what was read so far.
    std::string read_until(const std::string &until, int seconds);
    void close_input();
    // Waits for the end; the exit status, or -1 when a signal ended it.
    int wait();

    // The program's process id, while it runs.
    int pid() const { return pid_; }

  private:
    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string read_;
};

#endif
