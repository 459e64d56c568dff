/*
 * The plain decoder primepairs-decode is measured against: each number read
 * with scanf, the gcd of each pair putchar'd as the byte, nothing checked.
 */
#include <stdio.h>

static long gcd(long a, long b)
{
    while (b != 0) {
        const long rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

int main(void)
{
    for (;;) {
        const int ch = getchar();
        if (ch == EOF) {
            break;
        }
        if (ch == '\n') {
            putchar('\n');
            continue;
        }
        if (ch == ' ' || ch == '\t' || ch == '\r') {
            continue;
        }
        ungetc(ch, stdin);
        long first = 0;
        long second = 0;
        if (scanf("%ld%ld", &first, &second) != 2) {
            break;
        }
        const long factor = gcd(first < 0 ? -first : first, second < 0 ? -second : second);
        putchar((int)(first < 0 ? -factor : factor));
    }
    return 0;
}
