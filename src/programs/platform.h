// What differs between the platforms the programs run on: binary standard
// streams, reading descriptors, waiting for input and output, and, on
// Windows, the command line in UTF-8.
#ifndef PRIMEPAIRS_PLATFORM_H
#define PRIMEPAIRS_PLATFORM_H

#include <cstddef>
#include <cstdint>

// On Windows, replaces argc and argv by the wide command line's arguments
// in UTF-8, so that a name outside the ANSI code page reaches the program
// whole; elsewhere, where arguments are bytes already, does nothing.
// False when there is no memory for them.
bool utf8_arguments(int &argc, char **&argv);

// Standard input and output carry bytes exactly, with no CR LF translation
// and no end-of-file byte, on platforms whose streams would otherwise do so.
void set_binary_stdio();

// The file named name (UTF-8 on Windows), opened for reading: a descriptor,
// or -1 with errno set.
int open_input(const char *name);

// Reads what is there, up to size bytes: a count, 0 at the end, or -1 with
// errno set.  An interrupted read is read again, and a non-blocking
// descriptor with nothing in it is waited for.
long read_some(int fd, char *buffer, std::size_t size);

int close_input(int fd);

// Whether fd is a file that threads may read at offsets of their own (a
// regular file, where the platform reads at an offset without moving the
// descriptor's); if so, sets offset to where reading it goes on from.
bool reads_at_offsets(int fd, std::uint64_t &offset);

// Sets bytes to what is left to read of the input named name ("-" for
// standard input, from where it stands) where that is known ahead: a
// regular file's, and none where it cannot be looked at (its opening will
// say why).  False for a pipe, a terminal or a device, whose bytes only
// reading tells, and on platforms that read at no offsets.
bool bytes_to_read(const char *name, std::uint64_t &bytes);
// Reads up to size bytes at offset, leaving the descriptor's offset as it
// is: a count, 0 at the end, or -1 with errno set.  An interrupted read is
// read again.  For a descriptor reads_at_offsets took.
long read_at(int fd, char *buffer, std::size_t size, std::uint64_t offset);

// Moves the descriptor's offset to the file's end, as reading it to its end
// would, so that whoever reads it next goes on from there.
void seek_to_end(int fd);

// True when fd and standard output are one regular file and fd has bytes
// left to read: reading it while writing it would feed the output back in
// without end.  (An empty one cannot grow, and is read as cat reads it.)
bool is_standard_output(int fd);

// Where standard input, output or error is closed, opens it on /dev/null
// the wrong way round: an input opened later does not take its number, and
// using it still fails with EBADF, as a closed one does.
void reserve_standard_descriptors();

// True when a read of fd would find nothing there yet: what is ready to
// write goes out first.
bool would_wait(int fd);

// Writes all of bytes to fd: 0, or the errno of the write that failed.  An
// interrupted write is tried again, and a non-blocking descriptor that is
// full is waited for.
int write_all(int fd, const char *bytes, std::size_t size);

// Whether fd is a pipe (or a FIFO): another program reads what is written.
bool is_pipe(int fd);

// Asks for a pipe of size bytes at fd, if fd is a pipe, so that a writer
// and its reader switch less often; a refusal changes nothing.
void grow_pipe(int fd, int size);

// Waits until fd, a descriptor left non-blocking by whoever handed it
// over, takes more output.
void wait_for_output(int fd);

#endif
