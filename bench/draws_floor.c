/*
 * The floor under any encoder: reads the input as primepairs-encode does
 * and makes the same rand() calls for each byte of each line, and nothing
 * else: no product, no digit, no output.
 */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    srand(argc > 1 ? (unsigned)strtoul(argv[1], NULL, 10) : 1U);
    static char buffer[16 * 1024];
    unsigned drawn = 0;
    ssize_t got = 0;
    while ((got = read(0, buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] == '\n') {
                continue;
            }
            int first = 0;
            int second = 0;
            do {
                first = rand() % 10;
                second = rand() % 10;
            } while (first == second);
            drawn += (unsigned)(first + second);
        }
    }
    /* What was drawn is used, so that no draw can be left out. */
    return drawn == 1U ? 3 : 0;
}
