// primepairs-decode --when: for each line, the second and the seed that
// made it, as far as a line shows them.
#ifndef PRIMEPAIRS_WHEN_H
#define PRIMEPAIRS_WHEN_H

#include <cstdint>

struct WhenOptions {
    bool wanted = false;              // --when
    std::uint32_t since = 0;          // the window's first second, as a seed
    std::uint32_t until = UINT32_MAX; // and its last
    const char *since_text = nullptr; // as given, for messages
    const char *until_text = nullptr;
    unsigned threads = 0; // the search's, 0 for one a processor
};

enum class WhenOption : unsigned char { when, since, until };

// Takes --when, --since=DATE or --until=DATE: -1 to go on, or the status
// of a usage error, said.
int take_when_option(WhenOptions &options, WhenOption which, const char *argument);

// After all the options: -1 to go on, or the status of a usage error, said
// (a window without --when, or one that ends before it starts).
int check_when_options(const WhenOptions &options);

// Reads the named inputs ("-", or none, for standard input) and writes a
// line for each of their lines; returns the exit status.
int run_when(char *const names[], int count, const WhenOptions &options);

#endif
