// File names as messages show them, so that every message stays one line
// and shows each name unmistakably.
#ifndef PRIMEPAIRS_QUOTING_H
#define PRIMEPAIRS_QUOTING_H

// name as it is, unless it holds a byte that a terminal would not show as
// itself: a control character (C0, DEL, or C1 such as U+0085) or a byte
// that is not part of valid UTF-8.  Then it is quoted as GNU ls's
// shell-escape style quotes it, which a shell reads back to the same name:
// printable runs in '...', each run of such bytes in one $'...', each
// byte there as \ooo (or \n, \t, \r), a quote as \'.  The result is malloc'd, or a null pointer when
// there is no memory.
char *shown_name(const char *name);

#endif
