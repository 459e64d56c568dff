// What the stream programs do before they read their options: name the
// messages, keep the standard descriptors apart from the files opened,
// carry bytes exactly, widen the pipe to the reader, take the arguments
// as UTF-8, and check the CPU path PRIMEPAIRS_CPU asks for.
#ifndef PRIMEPAIRS_PROGRAM_START_H
#define PRIMEPAIRS_PROGRAM_START_H

// Returns -1 when the program goes on, or the status to exit with, having
// said why.
int start_stream_program(const char *name, int &argc, char **&argv);

// When PRIMEPAIRS_CPU is set, not empty, but names no CPU path this machine has, says
// so and returns the usage error's status; -1 when the program goes on.
// The library alone would take its widest path then, and say nothing.
int check_cpu_variable();

#endif
