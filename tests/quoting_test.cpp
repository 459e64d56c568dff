// File names as messages show them: as they are when a terminal shows
// them as themselves, else quoted as GNU ls's shell-escape style quotes.
#include "quoting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Passes each name through shown_name and compares the whole result byte for byte. Once one byte
// needs escaping, the entire name is quoted in runs: "a\nb" becomes 'a', then $'\n', then 'b', set
// side by side.
TEST(ShownName, QuotesWhatATerminalWouldNotShow)
{
    struct Case {
        const char *name;
        std::string file;
        std::string shown;
    };
    // Escapes are three-digit octal per byte, save those with a letter such as \n: the cut-short
    // E4 B8 gives \344\270. A single quote stands outside the quoted runs as \', so it's before a
    // newline closes after it and reopens at s.
    const std::vector<Case> cases = {
        {"plain", "notes.txt", "notes.txt"},
        {"spaces and quotes stay when nothing else needs quoting", "it's a file", "it's a file"},
        {"UTF-8", "gr\xC3\xBC\xC3\x9F \xE4\xB8\x96 \xF0\x9F\x98\x80",
         "gr\xC3\xBC\xC3\x9F \xE4\xB8\x96 \xF0\x9F\x98\x80"},
        {"newline", "a\nb", "'a'$'\\n''b'"},
        {"tab, CR: one run of escapes", "\t\r", "$'\\t\\r'"},
        {"escape", "\x1B[31m", "$'\\033''[31m'"},
        {"DEL", "a\x7F", "'a'$'\\177'"},
        {"a quote among control characters", "it's\n", R"('it'\''s'$'\n')"},
        {"C1 control U+0085", "a\xC2\x85", R"('a'$'\302\205')"},
        {"C1 control U+0085 between printable runs",
         "bad\xC2\x85"
         "name",
         R"('bad'$'\302\205''name')"},
        {"escapes on both sides of a quote", "\n'\n", R"($'\n'\'$'\n')"},
        {"U+00A0 is no control", "a\xC2\xA0", "a\xC2\xA0"},
        {"a stray continuation byte", "\x80", "$'\\200'"},
        {"a byte never in UTF-8", "a\xFF", "'a'$'\\377'"},
        {"an overlong form", "\xC0\xAF", "$'\\300\\257'"},
        {"a surrogate", "\xED\xA0\x80", R"($'\355\240\200')"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R"($'\364\220\200\200')"},
        {"a sequence cut short at the end", "\xE4\xB8", "$'\\344\\270'"},
        {"the largest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char *shown = shown_name(c.file.c_str());
        // Stops the test here, as building a std::string from null below is undefined.
        ASSERT_NE(shown, nullptr);
        // EXPECT, not ASSERT, so a mismatch still reaches the free and the remaining cases.
        EXPECT_EQ(std::string(shown), c.shown);
        std::free(shown);
    }
}

} // namespace
