/*
 * The plain encoder primepairs-encode is measured against: each line read
 * with getline, each byte's two primes drawn as primepairs draws them, and
 * each number written with printf("%d ").  It checks nothing.
 */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>

static const int table[10] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29};

int main(int argc, char *argv[])
{
    srand(argc > 1 ? (unsigned)strtoul(argv[1], NULL, 10) : 1U);
    char *line = NULL;
    size_t size = 0;
    ssize_t length = 0;
    while ((length = getline(&line, &size, stdin)) >= 0) {
        if (length > 0 && line[length - 1] == '\n') {
            --length;
        }
        for (ssize_t j = 0; j < length; ++j) {
            int first = 0;
            int second = 0;
            do {
                first = table[rand() % 10];
                second = table[rand() % 10];
            } while (first == second);
            const int byte = (signed char)line[j];
            printf("%d ", byte * first);
            printf("%d ", byte * second);
        }
        putchar('\n');
    }
    free(line);
    return 0;
}
