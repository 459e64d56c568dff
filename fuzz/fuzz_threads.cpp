// The stream programs' work with threads against one thread, in the
// process: any input, read in pieces of 1 to 64 bytes, must give on 2 to 4
// threads the bytes, the messages and the status one thread gives, encoded
// and decoded; and decoded once more as the encoding of itself, so that
// most of the pieces hold good lines, a long one among them.
//
// The first byte's low six bits give the piece's size less one and its top
// two the threads less two (to 4 at most); the second byte's low bit asks
// for -z, and its next one for the input through a pipe, read in turn,
// where a file is read at offsets by every thread at once; the rest is the
// input.
#include "decode_run.h"
#include "encode_run.h"
#include "messages.h"
#include "output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Run {
    std::string out;
    std::string err;
    int status = 0;
    bool operator==(const Run &) const = default;
};

int append(void *context, const char *bytes, std::size_t size)
{
    static_cast<std::string *>(context)->append(bytes, size);
    return 0;
}

// A file of the fuzzer's own, named by a template mkstemp fills in.
struct ScratchFile {
    std::string name;
    int fd = -1;
    ScratchFile()
    {
        char pattern[] = "/tmp/fuzz_threads.XXXXXX";
        fd = ::mkstemp(pattern);
        if (fd < 0) {
            std::abort();
        }
        name = pattern;
    }
    void write_all(const std::string &bytes) const
    {
        // Back to the start too: standard error writes at the offset.
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0 ||
            ::write(fd, bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) {
            std::abort();
        }
    }
    std::string read_all() const
    {
        std::string bytes;
        char buffer[4096];
        for (off_t at = 0;; at += static_cast<off_t>(sizeof buffer)) {
            const long got = ::pread(fd, buffer, sizeof buffer, at);
            if (got <= 0) {
                return bytes;
            }
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
    }
};

ScratchFile &input_file()
{
    static ScratchFile file;
    return file;
}

// Where the runs read: the input file by its name, or, asked for and where
// a pipe holds it whole, a pipe on standard input, its writing end closed.
bool from_pipe = false;

struct PipedInput {
    int saved = -1;
    PipedInput()
    {
        if (!from_pipe) {
            return;
        }
        const std::string bytes = input_file().read_all();
        int ends[2];
        if (::pipe(ends) != 0) {
            std::abort();
        }
        const int room = std::max(::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20), ::fcntl(ends[1], F_GETPIPE_SZ));
        if (room >= 0 && bytes.size() <= static_cast<std::size_t>(room)) {
            if (::write(ends[1], bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) {
                std::abort();
            }
            saved = ::dup(0);
            (void)::dup2(ends[0], 0);
        }
        ::close(ends[0]);
        ::close(ends[1]);
    }
    PipedInput(const PipedInput &) = delete;
    PipedInput &operator=(const PipedInput &) = delete;
    ~PipedInput()
    {
        if (saved >= 0) {
            (void)::dup2(saved, 0);
            ::close(saved);
        }
    }
    bool piped() const { return saved >= 0; }
};

// Runs work on the input file with standard error caught in a file.
template <typename Work> Run caught(Work work, std::size_t output_size)
{
    static ScratchFile err;
    static const int saved_err = ::dup(2);
    err.write_all("");
    Run run;
    Output *out = output_open(output_size, append, &run.out);
    if (out == nullptr) {
        std::abort();
    }
    std::fflush(stderr);
    (void)::dup2(err.fd, 2);
    char dash[] = "-";
    {
        const PipedInput piped;
        char *names[] = {piped.piped() ? dash : input_file().name.data()};
        run.status = work(names, *out);
    }
    std::fflush(stderr);
    (void)::dup2(saved_err, 2);
    output_close(out);
    run.err = err.read_all();
    return run;
}

Run decode(unsigned threads, std::size_t piece, bool zero)
{
    DecodeSettings settings;
    settings.terminator = zero ? '\0' : '\n';
    settings.threads = threads;
    settings.piece = piece;
    return caught([&](char **names, Output &out) { return decode_run(names, 1, settings, out); }, decode_output_size);
}

Run encode(unsigned threads, std::size_t piece, bool zero)
{
    EncodeSettings settings;
    settings.delimiter = zero ? '\0' : '\n';
    settings.seed = 7;
    settings.threads = threads;
    settings.piece = piece;
    return caught([&](char **names, Output &out) { return encode_run(names, 1, settings, out); }, encode_output_size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    set_program_name("primepairs");
    const std::size_t piece = (data[0] & 0x3FU) + 1U;
    const unsigned threads = std::min(2U + (data[0] >> 6U), 4U);
    const bool zero = (data[1] & 1U) != 0;
    const std::string input(reinterpret_cast<const char *>(data) + 2, size - 2);
    from_pipe = (data[1] & 2U) != 0;

    input_file().write_all(input);
    const Run encoded = encode(1, piece, zero);
    if (encode(threads, piece, zero) != encoded || decode(threads, piece, zero) != decode(1, piece, zero)) {
        std::abort();
    }
    input_file().write_all(encoded.out);
    if (decode(threads, piece, zero) != decode(1, piece, zero)) {
        std::abort();
    }
    return 0;
}
