// The programs' input and output: inputs read as their bytes arrive, and
// output gathered into large writes, flushed whenever the input would make
// the program wait, so that a line is answered as soon as it is in.
#ifndef PRIMEPAIRS_STREAM_IO_H
#define PRIMEPAIRS_STREAM_IO_H

#include <cstddef>
#include <cstdint>

// Where an Output's bytes go: returns 0, or the errno of the failed write.
using WriteFn = int (*)(void *context, const char *bytes, std::size_t size);

// Writes to standard output; what Outputs use unless told otherwise.
int write_stdout(void *context, const char *bytes, std::size_t size);

// Bytes on their way out.  Those before `ready` are whole lines, written at
// the next flush; those after it belong to a line not yet ended, and stay
// until it is, or until they fill the buffer.
struct Output {
    char *buffer = nullptr;
    std::size_t capacity = 0;
    std::size_t used = 0;
    std::size_t ready = 0;
    int error = 0;                // the errno of the first failed write; nothing is written after it
    bool unended_written = false; // part of the unended line went out to make room
    WriteFn write = write_stdout;
    void *context = nullptr;
};

// Gives out a malloc'd buffer of capacity bytes; false when there is no memory.
bool output_open(Output &out, std::size_t capacity);
void output_close(Output &out);

// Writes the whole lines; false after a write error.
bool output_flush(Output &out);

// Writes everything, an unended line too; false after a write error.
bool output_flush_all(Output &out);

// Makes room for size more bytes at buffer + used, by flushing the whole
// lines, or everything when they alone fill the buffer; size is at most the
// capacity.  False after a write error.
bool output_reserve(Output &out, std::size_t size);

// Appends bytes; false after a write error.
bool output_append(Output &out, const char *bytes, std::size_t size);

// Says what is wrong with line of the input shown as messages show it:
// "PROGRAM: SHOWN:LINE: what" on standard error, after the whole lines
// before it, so that both streams sent to one place keep their order.
// False, and nothing said, when those lines could not be written.
bool report_line(Output &out, const char *shown, std::uint64_t line, const char *what);

// What a program does with its inputs' bytes.  start names each input as
// messages show it, before its bytes.  feed and finish return false when
// the program must stop reading altogether, having said why unless output
// failed; abandon drops what is left of an input that could not be read to
// its end.
struct InputSink {
    void (*start)(void *context, const char *shown);
    bool (*feed)(void *context, const char *bytes, std::size_t size);
    bool (*finish)(void *context);
    void (*abandon)(void *context);
    void *context;
};

// Reads the named inputs in order ("-" is standard input, as is having no
// names at all) through sink,
// read_size bytes at a time at most, flushing out whenever an input would
// make the program wait, and everything at the end.  An input that cannot
// be opened, read or closed is named with the reason and the next one read.
// Returns EXIT_SUCCESS, or EXIT_FAILURE after such an input, a write error
// (said here), no memory for the reads, or a stop.
int read_inputs(char *const names[], int count, std::size_t read_size, Output &out, const InputSink &sink);

#endif
