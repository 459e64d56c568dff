// A program's output: bytes gathered into large writes.  Whole lines are
// written at the next flush; the bytes of a line not yet ended stay until
// it ends, or until they fill the buffer.  Only output.cpp knows its parts.
#ifndef PRIMEPAIRS_OUTPUT_H
#define PRIMEPAIRS_OUTPUT_H

#include <cstddef>
#include <cstdint>

// Where an Output's bytes go: returns 0, or the errno of the failed write.
using WriteFn = int (*)(void *context, const char *bytes, std::size_t size);

// Writes all of bytes to standard output's descriptor, past stdio, whose
// buffer would copy every byte again: 0, or the errno of the failed write.
// A non-blocking descriptor is waited for.
int write_stdout(void *unused, const char *bytes, std::size_t size);

// Closes standard output so that what stdio still holds is written now: a
// full disk or a closed descriptor is said, and turns status into
// EXIT_FAILURE.  Returns status otherwise.
int close_stdout(int status);

struct Output;

// An Output of capacity bytes that writes through write with context, or
// to standard output by default; a null pointer when there is no memory.
Output *output_open(std::size_t capacity, WriteFn write = write_stdout, void *context = nullptr);
void output_close(Output *out);

// Room for size more bytes of the line being written, made by writing out
// whole lines, or everything when they alone fill the buffer; a null
// pointer after a write error.  Asking for more than the capacity is the
// caller's fault: the output fails with ENOBUFS, rather than hand back
// less room than asked.  output_commit then adds the bytes written there.
char *output_room(Output &out, std::size_t size);
void output_commit(Output &out, std::size_t size);

// Adds bytes to the line being written; false after a write error.
bool output_append(Output &out, const char *bytes, std::size_t size);

// Adds ending (a newline, or nothing) and makes the line whole: it goes out
// at the next flush.  False after a write error.
bool output_end_line(Output &out, const char *ending, std::size_t size);

// Adds bytes and ending as output_append and output_end_line do, the short
// way where they fit.
bool output_line(Output &out, const char *bytes, std::size_t size, const char *ending, std::size_t ending_size);

// Writes what is held, then bytes, at once and past the buffer: for a
// large piece of a line, which would only be copied there to be written
// whole.  False after a write error.
bool output_write_through(Output &out, const char *bytes, std::size_t size);

// Adds bytes of text whose lines end with LF: those up to the last LF go
// out at once, past the buffer, and what follows stays as the line being
// written, or goes out too when it would not fit.  False after a write
// error.
bool output_text(Output &out, const char *bytes, std::size_t size);

// Whole lines are waiting for a flush.
bool output_has_lines(const Output &out);

// Writes the whole lines; false after a write error.
bool output_flush(Output &out);

// Writes everything, a line not yet ended too; false after a write error.
bool output_flush_all(Output &out);

// The errno of the first failed write, or 0; nothing is written after it.
int output_error(const Output &out);

inline bool output_ok(const Output &out)
{
    return output_error(out) == 0;
}

// Says what is wrong with line of the input shown as messages show it:
// "PROGRAM: SHOWN:LINE: what" on standard error, after the whole lines
// before it, so that both streams sent to one place keep their order.
// False, and nothing said, when those lines could not be written.
bool report_line(Output &out, const char *shown, std::uint64_t line, const char *what);

#endif
