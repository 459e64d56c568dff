/* Encodes a text with the installed library, decodes it back pair by pair,
 * then decodes value lines with the stream decoder, fed a few bytes at a
 * time as they might arrive from a pipe. */
#include <primepairs/decode.h>
#include <primepairs/random.h>
#include <primepairs/transform.h>
#include <primepairs/version.h>

#if PRIMEPAIRS_VERSION_NUMBER < 10300
#error "this program needs primepairs 1.3 or later"
#endif

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Collects what the stream decoder reports. The texts stand one after another, each followed by
   '|', so that empty texts and line boundaries show in one string that strcmp can compare. */
struct lines {
    char texts[256];
    size_t length;
    unsigned refused;
};

static int on_text(void *user, const char *text, size_t length)
{
    struct lines *lines = user;
    /* Leaves room for the '|' and the closing zero besides the text. "Hi" added at length 0 fills
       indexes 0 to 3 and sets length to 3, so the next text overwrites the zero. */
    if (lines->length + length + 1 < sizeof lines->texts) {
        memcpy(lines->texts + lines->length, text, length);
        lines->length += length;
        lines->texts[lines->length++] = '|';
        lines->texts[lines->length] = '\0';
    }
    return 0;
}

static int on_refusal(void *user, uint64_t line, const char *reason)
{
    struct lines *lines = user;
    ++lines->refused;
    printf("consumer: line %u refused: %s\n", (unsigned)line, reason);
    return 0;
}

/* Needs a text that is not empty, as the transform may return a null pointer for an empty one, and
   shorter than 64 bytes, so that decoded keeps a zero at its end. */
static int decode_pairs(const char *text)
{
    int32_t count = 0;
    srand(2026);
    int32_t *values = Tr4NsF0rm(text, &count);
    if (values == NULL || count != (int32_t)(2 * strlen(text))) {
        fprintf(stderr, "consumer: Tr4NsF0rm gave %d values\n", (int)count);
        free(values);
        return 1;
    }
    char decoded[64] = {0};
    /* Two values stand for one byte, so i moves by 2 and i / 2 is the byte's place in the text. */
    for (int32_t i = 0; i < count; i += 2) {
        struct primepairs_pair pair;
        if (primepairs_decode_pair(values[i], values[i + 1], &pair) != PRIMEPAIRS_PAIR_OK) {
            fprintf(stderr, "consumer: pair %d (%d %d) was refused\n", (int)(i / 2), (int)values[i],
                    (int)values[i + 1]);
            free(values);
            return 1;
        }
        /* The byte comes back signed: 0xC3 is -61 here, and the casts turn it into 195 and then
           into the char with the same bits. */
        decoded[i / 2] = (char)(unsigned char)pair.byte;
    }
    free(values);
    if (strcmp(decoded, text) != 0) {
        fprintf(stderr, "consumer: decoded '%s', not '%s'\n", decoded, text);
        return 1;
    }
    return 0;
}

int main(void)
{
    const char text[] = "Hello, \xC3\xA9t\xC3\xA9!";
    if (decode_pairs(text) != 0) {
        return 1;
    }
    /* glibc's rand() after srand(1) draws 1804289383 first, on every platform here. */
    struct primepairs_random generator;
    primepairs_random_seed(&generator, 1);
    if (primepairs_random_next(&generator) != 1804289383) {
        fprintf(stderr, "consumer: the generator drew another number than glibc's rand()\n");
        return 1;
    }
    /* A line of its own, encoded as primepairs-encode writes it, first. */
    char encoded[PRIMEPAIRS_ENCODE_TEXT_MAX(3)];
    const size_t encoded_length = primepairs_encode_lines(&generator, "Hi\n", 3, '\n', encoded);
    /* The first line is 72 times 23 and 11, then 105 times 7 and 2: "Hi". In the second, 72 / 72 =
       1 is no prime, so it is refused. The third is -23 times 2 and 3, the byte 0xE9, and ends in
       CR LF. The last is 72 times 2 and 3, 'H', with no line end. */
    const char stream[] = "1656 792 735 210\n72 144\n-46 -69\r\n144 216";
    struct lines lines = {{0}, 0, 0};
    struct primepairs_decoder *decoder = primepairs_decoder_new(on_text, on_refusal, &lines);
    if (decoder == NULL || primepairs_decoder_feed(decoder, encoded, encoded_length) != PRIMEPAIRS_FEED_OK) {
        return 1;
    }
    /* Steps of five bytes cut through numbers: the second piece is "792 7" and the third "35 21",
       so the decoder must carry the 7 of 735 over. The size leaves out the string's closing zero. */
    for (size_t at = 0; at < sizeof stream - 1; at += 5) {
        const size_t rest = sizeof stream - 1 - at;
        if (primepairs_decoder_feed(decoder, stream + at, rest < 5 ? rest : 5) != PRIMEPAIRS_FEED_OK) {
            return 1;
        }
    }
    /* The last line has no LF, so its text is certain only once the decoder is told the input has
       ended. The texts must be compared after this call. */
    const enum primepairs_feed_status status = primepairs_decoder_finish(decoder);
    primepairs_decoder_free(decoder);
    if (status != PRIMEPAIRS_FEED_OK || strcmp(lines.texts, "Hi|Hi|\xE9|H|") != 0 || lines.refused != 1) {
        fprintf(stderr, "consumer: the stream decoded to '%s' with %u refused\n", lines.texts, lines.refused);
        return 1;
    }
    printf("consumer: '%s' went through primes[] and back, and a stream of five lines decoded, with "
           "libprimepairs %s\n",
           text, PRIMEPAIRS_VERSION_STRING);
    return 0;
}
