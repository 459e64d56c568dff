/* A C program with names of its own that the library uses inside: it links
 * against either library, and both keep to their own names. */
#include <primepairs/random.h>
#include <primepairs/transform.h>

#include <stdio.h>

const int prime_table[3] = {4, 6, 8};
int refusal_size = 1;

int word_bad_pair(void)
{
    return prime_table[0] + refusal_size;
}

int main(void)
{
    struct primepairs_random random;
    int32_t values[2];
    primepairs_random_seed(&random, 1);
    primepairs_encode_random(&random, "H", 1, values);
    /* rand() after srand(1) gives 1804289383 and 846930886: primes 3 and 6. */
    if (values[0] != 72 * primes[3] || values[1] != 72 * primes[6] || word_bad_pair() != 5) {
        fprintf(stderr, "own_names: drew %d %d\n", (int)values[0], (int)values[1]);
        return 1;
    }
    return 0;
}
