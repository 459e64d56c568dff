#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::array<int, 2> make_pipe()
{
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    return ends;
}

// What a program is started with: its descriptors, set up in the child
// before it runs, and whether SIGPIPE ends it.  posix_spawn, not fork: a
// forked child of a 32-bit x86 program under qemu-user spins before its
// first call, where a spawned one runs.
class Spawn {
  public:
    Spawn(const Spawn &) = delete;
    Spawn &operator=(const Spawn &) = delete;
    Spawn()
    {
        if (::posix_spawn_file_actions_init(&actions_) != 0 || ::posix_spawnattr_init(&attributes_) != 0) {
            throw std::runtime_error("posix_spawn set-up failed");
        }
    }
    ~Spawn()
    {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    void open(int fd, const char *path, int flags)
    {
        check(::posix_spawn_file_actions_addopen(&actions_, fd, path, flags, 0600));
    }
    void dup2(int from, int to) { check(::posix_spawn_file_actions_adddup2(&actions_, from, to)); }
    void close(int fd) { check(::posix_spawn_file_actions_addclose(&actions_, fd)); }

    // Starts argv with envp; SIGPIPE ignored in the program, or at its default.
    pid_t start(char *const argv[], char *const envp[], bool ignore_sigpipe)
    {
        sigset_t none;
        sigset_t pipe_signal;
        sigemptyset(&none);
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        check(::posix_spawnattr_setsigmask(&attributes_, &none));
        check(::posix_spawnattr_setsigdefault(&attributes_, ignore_sigpipe ? &none : &pipe_signal));
        check(::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
        // A signal the parent ignores stays ignored in the child.
        struct sigaction ignore {};
        struct sigaction before {};
        ignore.sa_handler = SIG_IGN;
        if (ignore_sigpipe && ::sigaction(SIGPIPE, &ignore, &before) != 0) {
            throw std::runtime_error("sigaction failed");
        }
        pid_t pid = -1;
        const int error = ::posix_spawn(&pid, argv[0], &actions_, &attributes_, argv, envp);
        if (ignore_sigpipe) {
            (void)::sigaction(SIGPIPE, &before, nullptr);
        }
        if (error != 0) {
            throw std::runtime_error(std::string("posix_spawn failed: ") + std::strerror(error));
        }
        return pid;
    }

  private:
    static void check(int error)
    {
        if (error != 0) {
            throw std::runtime_error("posix_spawn set-up failed");
        }
    }
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
};

// Starts argv as options say, with its standard input from in (or
// /dev/null where in is negative) and its standard output and error going
// to out_write and err_write where they are captured.
pid_t start_program(const RunOptions &options, int in, int out_write, int err_write, char *const argv[],
                    char *const envp[])
{
    Spawn spawn;
    if (in >= 0) {
        spawn.dup2(in, 0);
    } else {
        spawn.open(0, "/dev/null", O_RDONLY);
    }
    spawn.dup2(options.merge_error ? out_write : err_write, 2);
    switch (options.out) {
    case Stdout::pipe:
    case Stdout::reader_gone:
        spawn.dup2(out_write, 1);
        break;
    case Stdout::nonblocking:
        // The flag belongs to the pipe's end, which the child shares.
        if (::fcntl(out_write, F_SETFL, O_NONBLOCK) != 0) {
            throw std::runtime_error("fcntl failed");
        }
        spawn.dup2(out_write, 1);
        break;
    case Stdout::dev_full:
        spawn.open(1, "/dev/full", O_WRONLY);
        break;
    case Stdout::closed:
        spawn.close(1);
        break;
    case Stdout::append:
        spawn.open(1, options.output_file.c_str(), O_WRONLY | O_APPEND | O_CREAT);
        break;
    }
    return spawn.start(argv, envp, options.ignore_sigpipe);
}

// Bytes for the program's standard input, written into a pipe as it takes
// them.  The write end is non-blocking, so that a program that reads
// slowly, or not at all, never holds up the reading of what it writes.
struct Feed {
    int fd = -1;
    std::string_view bytes;
    std::size_t written = 0;
    bool left_open = false; // closed only at the end, once all is written

    // Writes what the pipe takes; closes it once all is in, unless it is
    // left open, or when the program's end is gone.
    void write_some()
    {
        while (written < bytes.size()) {
            const ssize_t wrote = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (wrote > 0) {
                written += static_cast<std::size_t>(wrote);
            } else if (wrote < 0 && errno == EAGAIN) {
                return;
            } else if (wrote < 0 && errno != EINTR) {
                written = bytes.size(); // no reader: the rest is not wanted
                left_open = false;
            }
        }
        if (!left_open) {
            close();
        }
    }
    bool wants_to_write() const { return fd >= 0 && written < bytes.size(); }
    void close()
    {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
};

// SIGPIPE ignored while it lives: a write to a program that went away
// fails with EPIPE instead of ending the tests.
class SigpipeIgnored {
  public:
    SigpipeIgnored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        if (::sigaction(SIGPIPE, &ignore, &before_) != 0) {
            throw std::runtime_error("sigaction failed");
        }
    }
    SigpipeIgnored(const SigpipeIgnored &) = delete;
    SigpipeIgnored &operator=(const SigpipeIgnored &) = delete;
    ~SigpipeIgnored() { (void)::sigaction(SIGPIPE, &before_, nullptr); }

  private:
    struct sigaction before_ {};
};

// Reads the program's standard output and error to their ends, writing
// feed's bytes into its standard input meanwhile; after timeout_seconds
// (0: never), kills the program, which ends them.  True when it did.
bool drain(int out_read, int err_read, std::string &out, std::string &err, Feed &feed, pid_t pid, int timeout_seconds)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    bool killed = false;
    std::array<pollfd, 3> fds{{{out_read, POLLIN, 0}, {err_read, POLLIN, 0}, {-1, POLLOUT, 0}}};
    std::array<std::string *, 2> sinks{&out, &err};
    char chunk[65536];
    // poll passes over a negative descriptor: standard output not captured.
    int open_count = (out_read >= 0 ? 1 : 0) + 1;
    while (open_count > 0) {
        fds[2].fd = feed.wants_to_write() ? feed.fd : -1;
        int wait_ms = -1;
        if (timeout_seconds > 0 && !killed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        const int ready = ::poll(fds.data(), fds.size(), wait_ms);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("poll failed");
        }
        if (ready == 0 && wait_ms >= 0) {
            (void)::kill(pid, SIGKILL);
            killed = true;
            continue;
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            feed.write_some();
        }
        for (std::size_t i = 0; i < sinks.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    feed.close();
    return killed;
}

// The program's name and its arguments, and the null-ended array of
// pointers to them that exec takes.
// The emulator a cross build runs the programs through: its words, none
// for a native build.
std::vector<std::string> emulator()
{
    std::vector<std::string> words;
    const char *const words_joined = PRIMEPAIRS_EMULATOR;
    const std::string joined(words_joined);
    for (std::size_t start = 0; start < joined.size();) {
        const std::size_t end = std::min(joined.find('|', start), joined.size());
        words.push_back(joined.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// The program's command line, through the emulator if there is one, which
// gives the program the variables of environment (qemu's -E): set in the
// emulator's own environment, they would reach the emulator too, and a
// preloaded library of another machine's cannot load there.
std::vector<std::string> command_line(const std::string &program, const std::vector<std::string> &args,
                                      const std::vector<std::string> &environment = {})
{
    std::vector<std::string> strings = emulator();
    if (!strings.empty()) {
        for (const std::string &variable : environment) {
            strings.insert(strings.end(), {"-E", variable});
        }
    }
    strings.push_back(program);
    strings.insert(strings.end(), args.begin(), args.end());
    return strings;
}

std::vector<char *> pointers_to(std::vector<std::string> &strings)
{
    std::vector<char *> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string &s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

RunResult run_program(const std::string &program, const std::vector<std::string> &args, const RunOptions &options)
{
    std::vector<std::string> strings = command_line(program, args, options.environment);
    const std::vector<char *> argv = pointers_to(strings);

    std::vector<std::string> environment = emulator().empty() ? options.environment : std::vector<std::string>{};
    for (char **e = environ; *e != nullptr; ++e) {
        environment.emplace_back(*e);
    }
    const std::vector<char *> envp = pointers_to(environment);

    // Standard input: a pipe written into from here, or the file, opened
    // here so that where the program leaves its offset can be seen after.
    int in = -1;
    Feed feed;
    if (options.input_text) {
        const std::array<int, 2> in_pipe = make_pipe();
        if (::fcntl(in_pipe[1], F_SETFL, O_NONBLOCK) != 0) {
            throw std::runtime_error("fcntl failed");
        }
        in = in_pipe[0];
        feed = Feed{in_pipe[1], *options.input_text, 0, options.input_left_open};
    } else if (!options.input_file.empty()) {
        in = ::open(options.input_file.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0 || ::lseek(in, static_cast<off_t>(options.input_offset), SEEK_SET) < 0) {
            throw std::runtime_error("cannot open " + options.input_file);
        }
    }

    const std::array<int, 2> out_pipe = make_pipe();
    const std::array<int, 2> err_pipe = make_pipe();
    int out_read = out_pipe[0];
    if (options.out == Stdout::reader_gone) {
        // Closed before the child starts, so its very first write finds no reader.
        ::close(out_read);
        out_read = -1;
    }
    const pid_t pid = start_program(options, in, out_pipe[1], err_pipe[1], argv.data(), envp.data());
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    RunResult result;
    {
        const SigpipeIgnored sigpipe_ignored;
        if (options.input_text) {
            ::close(in);
            in = -1;
            feed.write_some();
        }
        result.timed_out = drain(out_read, err_pipe[0], result.out, result.err, feed, pid, options.timeout_seconds);
    }
    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("waitpid failed");
        }
    }
    if (WIFEXITED(wait_status)) {
        result.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        result.signal = WTERMSIG(wait_status);
    }
    if (in >= 0) {
        result.input_offset = static_cast<std::int64_t>(::lseek(in, 0, SEEK_CUR));
        ::close(in);
    }
    return result;
}

Child::Child(const std::string &program, const std::vector<std::string> &args, bool nonblocking_input)
{
    std::vector<std::string> strings = command_line(program, args);
    const std::vector<char *> argv = pointers_to(strings);
    const std::array<int, 2> in_pipe = make_pipe();
    const std::array<int, 2> out_pipe = make_pipe();
    if (nonblocking_input && ::fcntl(in_pipe[0], F_SETFL, O_NONBLOCK) != 0) {
        throw std::runtime_error("fcntl failed");
    }
    Spawn spawn;
    spawn.dup2(in_pipe[0], 0);
    spawn.dup2(out_pipe[1], 1);
    spawn.open(2, "/dev/null", O_WRONLY);
    pid_ = spawn.start(argv.data(), environ, false);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    in_ = in_pipe[1];
    out_ = out_pipe[0];
}

Child::~Child()
{
    close_input();
    if (pid_ > 0) {
        int wait_status = 0;
        while (::waitpid(pid_, &wait_status, 0) < 0 && errno == EINTR) {
        }
    }
    if (out_ >= 0) {
        ::close(out_);
    }
}

void Child::write(const std::string &bytes) const
{
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t wrote = ::write(in_, bytes.data() + at, bytes.size() - at);
        if (wrote < 0 && errno != EINTR) {
            throw std::runtime_error("write failed");
        }
        at += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
    }
}

std::string Child::read_until(const std::string &until, int seconds)
{
    const auto ends_well = [&] {
        return read_.size() >= until.size() && read_.compare(read_.size() - until.size(), until.size(), until) == 0;
    };
    for (int waited_ms = 0; !ends_well() && waited_ms < seconds * 1000; waited_ms += 50) {
        pollfd ready{out_, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) {
            continue;
        }
        char chunk[4096];
        const ssize_t got = ::read(out_, chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        read_.append(chunk, static_cast<std::size_t>(got));
    }
    return read_;
}

void Child::close_input()
{
    if (in_ >= 0) {
        ::close(in_);
        in_ = -1;
    }
}

int Child::wait()
{
    int wait_status = 0;
    while (::waitpid(pid_, &wait_status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("waitpid failed");
        }
    }
    pid_ = -1;
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}
