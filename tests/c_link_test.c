/* Proves that the transform's header and library serve a C program. */
#include "transform.h"

#include <stdio.h>
#include <stdlib.h>

static int in_table(int32_t value)
{
    for (int i = 0; i < 10; ++i) {
        if (primes[i] == value) {
            return 1;
        }
    }
    return 0;
}

int main(void)
{
    int32_t count = -1;
    srand(1);
    int32_t *values = Tr4NsF0rm("Hi", &count);
    if (values == NULL || count != 4) {
        fprintf(stderr, "Tr4NsF0rm(\"Hi\") gave %d values\n", (int)count);
        return 1;
    }
    const int32_t bytes[2] = {'H', 'i'};
    for (int j = 0; j < 2; ++j) {
        const int32_t first = values[2 * j];
        const int32_t second = values[2 * j + 1];
        if (first % bytes[j] != 0 || second % bytes[j] != 0 || first == second || !in_table(first / bytes[j]) ||
            !in_table(second / bytes[j])) {
            fprintf(stderr, "pair %d is %d %d\n", j, (int)first, (int)second);
            free(values);
            return 1;
        }
    }
    free(values);
    puts("the transform links and runs from C");
    return 0;
}
