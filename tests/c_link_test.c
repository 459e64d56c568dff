/*
 * Proves that the headers and library serve a program compiled as C: the
 * transform, and the stream decoder, fed a file whole, a byte at a time and
 * in random pieces, must make the calls that give exactly what
 * primepairs-decode prints for that file, with both its streams in one.
 *   c_link_test PRIMEPAIRS_DECODE FILE
 */
/* popen and pclose, from POSIX: the test runs the program. */
#define _POSIX_C_SOURCE 200809L

#include <primepairs/decode.h>
#include <primepairs/transform.h>
#include <primepairs/version.h>

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Scans all ten entries of primes and returns 1 on the first match, 0 when none is equal. A
   quotient that is negative or 1 is therefore turned down like any other number outside the table. */
static int in_table(int32_t value)
{
    for (int i = 0; i < 10; ++i) {
        if (primes[i] == value) {
            return 1;
        }
    }
    return 0;
}

/* Checks the pairs by arithmetic rather than against fixed numbers, so the test does not depend on
   which primes rand() picks. Returns 0 when both pairs are good and 1 after a message otherwise. */
static int check_transform(void)
{
    /* Starts at a value the transform never stores, so a count left unset cannot pass for the
       expected 4, two values for each of the two bytes. */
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
        /* The remainders come first because the quotients mean something only when the division is
           exact. For 'H', which is 72, the pair 144 216 passes: both divide evenly, they differ,
           and 144 / 72 = 2 and 216 / 72 = 3 are looked up in the table. */
        if (first % bytes[j] != 0 || second % bytes[j] != 0 || first == second || !in_table(first / bytes[j]) ||
            !in_table(second / bytes[j])) {
            fprintf(stderr, "pair %d is %d %d\n", j, (int)first, (int)second);
            free(values);
            return 1;
        }
    }
    free(values);
    return 0;
}

/* What the callbacks were called with, written as primepairs-decode writes it. */
struct record {
    const char *name;
    /* Holds length bytes without a terminating zero, so readers must go by length. */
    char text[8192];
    size_t length;
};

static void append(struct record *r, const char *bytes, size_t length)
{
    /* A piece that does not fit is left out whole, and length stays as it was. A later, shorter
       piece can still be added. */
    if (r->length + length < sizeof r->text) {
        memcpy(r->text + r->length, bytes, length);
        r->length += length;
    }
}

static int on_piece(void *user, const char *text, size_t length, enum primepairs_piece_end end)
{
    struct record *r = user;
    append(r, text, length);
    /* Only a piece that closes a line gets the newline. The other pieces of a long line must join
       up without a gap, and a last line without its LF has to end without one, as the program
       prints it. */
    if (end == PRIMEPAIRS_PIECE_LINE_END) {
        append(r, "\n", 1);
    }
    return 0;
}

static int on_refusal(void *user, uint64_t line, const char *reason)
{
    struct record *r = user;
    char message[512];
    const int length =
        snprintf(message, sizeof message, "primepairs-decode: %s:%" PRIu64 ": %s\n", r->name, line, reason);
    append(r, message, (size_t)length);
    return 0;
}

/* Feeds input in pieces: of piece bytes, or of random sizes when piece is 0. */
static int decode(const char *input, size_t size, size_t piece, struct record *r)
{
    struct primepairs_decoder *decoder = primepairs_decoder_new_pieces(on_piece, on_refusal, r, PRIMEPAIRS_HOLD_ALL);
    if (decoder == NULL) {
        return 1;
    }
    /* A fixed seed cuts the input at the same places on each run, so a failure can be repeated. */
    srand(7);
    for (size_t at = 0; at < size;) {
        /* Random pieces are 1 to 13 bytes long, never 0, so the loop always moves on. The next
           line cuts the last piece to what is left, which makes at land exactly on size. */
        size_t n = piece != 0 ? piece : 1 + (size_t)rand() % 13;
        n = n < size - at ? n : size - at;
        if (primepairs_decoder_feed(decoder, input + at, n) != PRIMEPAIRS_FEED_OK) {
            primepairs_decoder_free(decoder);
            return 1;
        }
        at += n;
    }
    /* Finishing tells the decoder that no more input comes, which a last line without its LF
       needs. The status is kept in a variable because the decoder is freed before the return. */
    const enum primepairs_feed_status status = primepairs_decoder_finish(decoder);
    primepairs_decoder_free(decoder);
    return status != PRIMEPAIRS_FEED_OK;
}

static size_t read_all(FILE *file, char *buffer, size_t size)
{
    size_t length = 0;
    size_t got = 0;
    /* One fread may give less than was asked for, so reading goes on until it gives nothing or the
       buffer is full. Testing length first keeps fread from being called with no room left. */
    while (length < size && (got = fread(buffer + length, 1, size - length, file)) > 0) {
        length += got;
    }
    return length;
}

int main(int argc, char *argv[])
{
    /* The decoder's command may start with an emulator's words. */
    if (argc < 3) {
        fprintf(stderr, "usage: c_link_test FILE [EMULATOR...] PRIMEPAIRS_DECODE\n");
        return 2;
    }
    if (check_transform() != 0) {
        return 1;
    }
    static char input[8192];
    const char *name = argv[1];
    FILE *file = fopen(name, "rb");
    if (file == NULL) {
        perror(name);
        return 1;
    }
    const size_t size = read_all(file, input, sizeof input);
    fclose(file);

    static char expected[8192];
    char command[4096] = "";
    size_t used = 0;
    for (int i = 2; i < argc; ++i) {
        /* Each word is quoted so that spaces inside it survive the shell. With the arguments f,
           emu and dec the finished command is 'emu' 'dec' 'f' 2>&1, the file last although it came
           first. */
        used += (size_t)snprintf(command + used, sizeof command - used, "'%s' ", argv[i]);
    }
    snprintf(command + used, sizeof command - used, "'%s' 2>&1", name);
    FILE *program = popen(command, "r");
    if (program == NULL) {
        perror("popen");
        return 1;
    }
    const size_t expected_length = read_all(program, expected, sizeof expected);
    const int status = pclose(program);
    /* The input must hold at least one refused line: a run that ends with 0 would leave the
       refusal messages uncompared. */
    if (status == 0 || expected_length == 0) {
        fprintf(stderr, "primepairs-decode accepted every line, or printed nothing: no test\n");
        return 1;
    }

    /* Goes in step with names below. The 0 is what makes decode() draw random sizes. */
    const size_t pieces[] = {size, 1, 0};
    const char *names[] = {"whole", "a byte at a time", "random pieces"};
    for (int i = 0; i < 3; ++i) {
        static struct record r;
        r.name = name;
        /* The record is static and keeps the last round's bytes, so its length must go back to 0
           before each round. */
        r.length = 0;
        if (decode(input, size, pieces[i], &r) != 0) {
            fprintf(stderr, "%s: the decoder failed\n", names[i]);
            return 1;
        }
        if (r.length != expected_length || memcmp(r.text, expected, expected_length) != 0) {
            fprintf(stderr, "%s: the decoder's calls gave\n%.*s\nwhere primepairs-decode printed\n%.*s\n", names[i],
                    (int)r.length, r.text, (int)expected_length, expected);
            return 1;
        }
    }
    printf("primepairs %s: the transform and the stream decoder link and run from C\n", PRIMEPAIRS_VERSION_STRING);
    return 0;
}
