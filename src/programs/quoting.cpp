#include "quoting.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The length of the valid UTF-8 sequence at s (1 to 4 bytes), or 0 when
// the byte there starts none: a stray continuation byte, an overlong form,
// a surrogate, a code point above U+10FFFF, or a sequence cut short.
std::size_t utf8_length(const unsigned char *s)
{
    const unsigned char c = s[0];
    if (c < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = c == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        low = c == 0xF0 ? 0x90 : 0x80;  // no overlong forms
        high = c == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (s[1] < low || s[1] > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (s[i] < 0x80 || s[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

bool is_control(const unsigned char *s, std::size_t length)
{
    // C0 and DEL; C1 is U+0080 to U+009F, 0xC2 0x80 to 0xC2 0x9F in UTF-8.
    return length == 1 ? s[0] < 0x20 || s[0] == 0x7F : length == 2 && s[0] == 0xC2 && s[1] < 0xA0;
}

// How many bytes at s must be escaped (all of a control character, or one
// stray byte), or 0 when the next character is shown as itself; *length is
// the character's length.
std::size_t escaped_bytes(const unsigned char *s, std::size_t &length)
{
    length = utf8_length(s);
    if (length == 0) {
        length = 1;
        return 1;
    }
    return is_control(s, length) ? length : 0;
}

} // namespace

char *shown_name(const char *name)
{
    const std::size_t length = std::strlen(name);
    const auto *bytes = reinterpret_cast<const unsigned char *>(name);
    bool plain = true;
    for (std::size_t i = 0, step = 0; i < length && plain; i += step) {
        plain = escaped_bytes(bytes + i, step) == 0;
    }
    // At worst each byte becomes '$'\ooo'' (7 bytes), or '\'' (4 bytes) with
    // quotes around.
    auto *shown = static_cast<char *>(std::malloc(plain ? length + 1 : 7 * length + 3));
    if (shown == nullptr || plain) {
        return shown == nullptr ? nullptr : static_cast<char *>(std::memcpy(shown, name, length + 1));
    }
    // Within '...' (a printable run), within $'...' (a run of escaped
    // bytes), or between the two.
    enum class Quotes { none, printable, escapes };
    char *out = shown;
    Quotes quotes = Quotes::none;
    const auto enter = [&out, &quotes](Quotes wanted) {
        if (quotes != wanted) {
            if (quotes != Quotes::none) {
                *out++ = '\'';
            }
            if (wanted == Quotes::escapes) {
                *out++ = '$';
            }
            if (wanted != Quotes::none) {
                *out++ = '\'';
            }
            quotes = wanted;
        }
    };
    for (std::size_t i = 0, step = 0; i < length; i += step) {
        const std::size_t escaped = escaped_bytes(bytes + i, step);
        if (escaped != 0) {
            enter(Quotes::escapes);
            for (std::size_t k = 0; k < escaped; ++k) {
                const unsigned c = bytes[i + k];
                const char *escape = c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : nullptr;
                out += escape != nullptr ? std::sprintf(out, "%s", escape) : std::sprintf(out, "\\%03o", c);
            }
            continue;
        }
        if (bytes[i] == '\'') {
            enter(Quotes::none);
            out += std::sprintf(out, "\\'");
            continue;
        }
        enter(Quotes::printable);
        std::memcpy(out, bytes + i, step);
        out += step;
    }
    enter(Quotes::none);
    *out = '\0';
    return shown;
}
