#include "when.h"

#include "inputs.h"
#include "messages.h"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "seed_window.h"
#include "utc_dates.h"
#include "when_lines.h"
#include "when_state.h"

#include <primepairs/decode.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

namespace {

// The status of a run a Ctrl-C stopped, as a shell gives it.
constexpr int interrupted_status = 130;
constexpr std::size_t read_size = std::size_t{64} * 1024;
// The text the decoder holds of a line at most.
constexpr std::size_t hold_text = std::size_t{64} * 1024;
constexpr std::size_t output_size = std::size_t{16} * 1024;
// Room for a batch's search and its answers where memory runs out: the
// work of 8192 lines is 1.2 MB, their answers some more.
constexpr std::size_t answer_reserve = std::size_t{2} * 1024 * 1024;

// Reads a date for --since or --until, or now, the clock's second; or
// says why not.
int take_date(const char *option, const char *argument, bool last_of_day, std::uint32_t &seconds)
{
    if (std::strcmp(argument, "now") == 0) {
        const std::time_t now = std::time(nullptr);
        seconds =
            now < 0 ? 0
                    : static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(now), UINT32_MAX));
        return -1;
    }
    switch (read_utc_date(argument, last_of_day, seconds)) {
    case DateRead::ok:
        return -1;
    case DateRead::out_of_range: {
        const std::string before = std::string("date ");
        return usage_error_about(
            before.c_str(), argument,
            (std::string(" of ") + option +
             " is outside the seconds a seed names, 1970-01-01 00:00:00 to 2106-02-07 06:28:15 UTC")
                .c_str());
    }
    default:
        return usage_error_about((std::string("invalid date for ") + option + ": ").c_str(), argument, "");
    }
}

} // namespace

int take_when_option(WhenOptions &options, WhenOption which, const char *argument)
{
    switch (which) {
    case WhenOption::since:
        options.since_text = argument;
        return take_date("--since", argument, false, options.since);
    case WhenOption::until:
        options.until_text = argument;
        return take_date("--until", argument, true, options.until);
    default:
        options.wanted = true;
        return -1;
    }
}

int check_when_options(const WhenOptions &options)
{
    if (!options.wanted && (options.since_text != nullptr || options.until_text != nullptr)) {
        say({"--since and --until narrow the search of --when, which was not given"});
        return usage_failure();
    }
    if (options.since > options.until) {
        say({"the window ends before it starts: --since=", options.since_text,
             " is after --until=", options.until_text});
        return usage_failure();
    }
    return -1;
}

int run_when(char *const names[], int count, const WhenOptions &options)
{
    When w;
    w.options = &options;
    w.name_lines = count > 1;
    w.decoder = new_line_decoder(w, hold_text);
    w.out = output_open(output_size);
    // Address space, not memory: its pages are never touched.
    w.reserve.reset(new (std::nothrow) char[answer_reserve]);
    if (w.decoder == nullptr || w.out == nullptr || w.reserve == nullptr) {
        primepairs_decoder_free(w.decoder);
        output_close(w.out);
        return fail("out of memory");
    }
    watch_interrupts();
    const InputSink sink = line_sink(w);
    int status = run_inputs(names, count, read_size, w.out, sink);
    primepairs_decoder_free(w.decoder);
    if (w.out_of_memory) {
        status = EXIT_FAILURE;
    }
    if (w.interrupted) {
        say({"interrupted"});
        return interrupted_status;
    }
    return status;
}
