// The dates of --since and --until, and those --when writes.
#include "utc_dates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// One row of the table: text and last_of_day go into read_utc_date, and read and seconds are what
// must come back.
struct DateCase {
    const char *text;
    // Matters only where the text gives no time: 1970-01-01 reads as 0 without it and as 86399
    // with it, while 08:30 reads the same both ways.
    bool last_of_day;
    DateRead read;
    // A refused row's 0 only fills the field and is not compared.
    std::uint32_t seconds; // when read
};

TEST(UtcDates, ReadsTheFormsAndRefusesTheRest)
{
    // A well-formed date beyond 32 bits is out_of_range, while one the calendar or the form rules
    // out is invalid. The day 2106-02-07 starts at 4294944000, so its last second would be
    // 4295030399; as the day starts within range, its end is cut to 4294967295. A day later even
    // the start is past that, and the date is refused.
    const std::vector<DateCase> cases = {
        {"1970-01-01", false, DateRead::ok, 0},
        {"1970-01-01", true, DateRead::ok, 86399},
        {"2026-12-15T08:30:12Z", false, DateRead::ok, 1797323412},
        {"2026-12-15T08:30:12Z", true, DateRead::ok, 1797323412}, // a time given is kept
        {"2026-12-15 08:30:12", false, DateRead::ok, 1797323412},
        {"2026-12-15 08:30:12 UTC", false, DateRead::ok, 1797323412},
        {"2026-12-15 08:30:12UTC", false, DateRead::ok, 1797323412},
        {"2026-12-15 08:30", false, DateRead::ok, 1797323400},
        {"2026-12-15 08:30", true, DateRead::ok, 1797323400},
        {"2000-02-29", false, DateRead::ok, 951782400},
        {"2024-02-29", true, DateRead::ok, 1709251199},
        {"2106-02-07 06:28:15", false, DateRead::ok, 4294967295U},
        {"2106-02-07", false, DateRead::ok, 4294944000U},
        {"@0", false, DateRead::ok, 0},
        {"@1797323412", true, DateRead::ok, 1797323412},
        {"@4294967295", false, DateRead::ok, 4294967295U},
        {"2106-02-07 06:28:16", false, DateRead::out_of_range, 0},
        // The seeds' last day, taken whole, ends at their last second.
        {"2106-02-07", true, DateRead::ok, 4294967295U},
        {"2106-02-07 06:28:16", true, DateRead::out_of_range, 0},
        {"2106-02-08", true, DateRead::out_of_range, 0},
        {"1969-12-31 23:59:59", false, DateRead::out_of_range, 0},
        {"@4294967296", false, DateRead::out_of_range, 0},
        {"@99999999999999999999999", false, DateRead::out_of_range, 0},
        {"2023-02-29", false, DateRead::invalid, 0},
        {"1900-02-29", false, DateRead::invalid, 0},
        {"2026-04-31", false, DateRead::invalid, 0},
        {"2026-00-10", false, DateRead::invalid, 0},
        {"2026-13-01", false, DateRead::invalid, 0},
        {"2026-12-00", false, DateRead::invalid, 0},
        {"2026-12-15 24:00", false, DateRead::invalid, 0},
        {"2026-12-15 23:60", false, DateRead::invalid, 0},
        {"2026-12-15 23:59:60", false, DateRead::invalid, 0},
        {"2026-12-15 8:30", false, DateRead::invalid, 0},
        {"2026-12-15 08:30:1", false, DateRead::invalid, 0},
        {"2026-1-15", false, DateRead::invalid, 0},
        {"2026-12-15X", false, DateRead::invalid, 0},
        {"2026-12-15 ", false, DateRead::invalid, 0},
        {"2026-12-15 08:30 GMT", false, DateRead::invalid, 0},
        {"26-12-15", false, DateRead::invalid, 0},
        {"yesterday", false, DateRead::invalid, 0},
        {"", false, DateRead::invalid, 0},
        {"@", false, DateRead::invalid, 0},
        {"@-1", false, DateRead::invalid, 0},
        {"@12a", false, DateRead::invalid, 0},
    };
    for (const DateCase &c : cases) {
        // No row expects 12345, so a read that says ok without setting seconds fails the
        // comparison below.
        std::uint32_t seconds = 12345;
        EXPECT_EQ(read_utc_date(c.text, c.last_of_day, seconds), c.read) << c.text;
        if (c.read == DateRead::ok) {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        }
    }
}

TEST(UtcDates, WritesWhatItReads)
{
    // Fixed pairs hold the writer to the right text by itself; the round trip below would also
    // pass if writer and reader were wrong in the same way.
    const std::vector<std::pair<std::uint32_t, std::string>> known = {
        {0, "1970-01-01T00:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1797323412, "2026-12-15T08:30:12Z"},
        {4294967295U, "2106-02-07T06:28:15Z"},
    };
    for (const auto &[seconds, text] : known) {
        // Needs room for the 20 characters and the NUL at which std::string stops.
        char written[utc_date_size];
        write_utc_date(seconds, written);
        EXPECT_EQ(std::string(written), text);
    }
    // A fixed seed gives the same 10000 values on each run, so a failure can be repeated.
    std::mt19937 random(1);
    for (int i = 0; i < 10000; ++i) {
        // The generator's values span all 32 bits, so the cast loses nothing.
        const auto seconds = static_cast<std::uint32_t>(random());
        char written[utc_date_size];
        write_utc_date(seconds, written);
        std::uint32_t read = 0;
        // The text written carries a time, so last_of_day has no effect here. ASSERT ends the loop
        // at the first mismatch.
        ASSERT_EQ(read_utc_date(written, false, read), DateRead::ok) << written;
        ASSERT_EQ(read, seconds) << written;
    }
}

} // namespace
