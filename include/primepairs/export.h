/* What marks the library's public names.  The library is built with every
 * other name hidden, so that a shared library shows these alone and a
 * static one lends a caller's shared object nothing else. */
#ifndef PRIMEPAIRS_EXPORT_H
#define PRIMEPAIRS_EXPORT_H

#if defined(__GNUC__) && !defined(_WIN32)
#define PRIMEPAIRS_API __attribute__((visibility("default")))
#else
#define PRIMEPAIRS_API
#endif

#endif
