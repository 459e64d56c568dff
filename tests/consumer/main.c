/* Encodes a text with the installed library and decodes it back, pair by pair. */
#include <primepairs/decode.h>
#include <primepairs/transform.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void)
{
    const char text[] = "Hello, \xC3\xA9t\xC3\xA9!";
    int32_t count = 0;
    srand(2026);
    int32_t *values = Tr4NsF0rm(text, &count);
    if (values == NULL || count != (int32_t)(2 * strlen(text))) {
        fprintf(stderr, "consumer: Tr4NsF0rm gave %d values\n", (int)count);
        return 1;
    }
    char decoded[sizeof text] = {0};
    for (int32_t i = 0; i < count; i += 2) {
        struct primepairs_pair pair;
        if (primepairs_decode_pair(values[i], values[i + 1], &pair) != PRIMEPAIRS_PAIR_OK) {
            fprintf(stderr, "consumer: pair %d (%d %d) was refused\n", (int)(i / 2), (int)values[i],
                    (int)values[i + 1]);
            free(values);
            return 1;
        }
        decoded[i / 2] = (char)(unsigned char)pair.byte;
    }
    free(values);
    if (strcmp(decoded, text) != 0) {
        fprintf(stderr, "consumer: decoded '%s', not '%s'\n", decoded, text);
        return 1;
    }
    printf("consumer: '%s' went through primes[] and back\n", decoded);
    return 0;
}
