/* The C side of the primepairs package: thin glue over the library's public
 * API.  Everything Python users see is shaped in primepairs/__init__.py;
 * here are the loops that must not run in Python, with the GIL released
 * while the library works on a large input.
 *
 * Built against CPython's limited API of 3.11, the first whose limited API
 * has the buffer protocol: bytes, bytearray, memoryview, NumPy arrays and
 * mmap are read in place. */
#ifndef Py_LIMITED_API
#define Py_LIMITED_API 0x030B0000
#endif
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <primepairs/decode.h>
#include <primepairs/random.h>
#include <primepairs/seeds.h>
#include <primepairs/transform.h>

#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

/* Inputs at least this large are worked on without the GIL. */
#define UNLOCKED_SIZE 65536
/* Input bytes the encoder takes at a time. */
#define ENCODE_BLOCK 65536

/* A buffer argument read in place: any C-contiguous bytes-like object. */
static int get_bytes(PyObject *object, Py_buffer *view, const char *name)
{
    if (PyUnicode_Check(object)) {
        PyErr_Format(PyExc_TypeError, "%s: a bytes-like object is required, not 'str'", name);
        return -1;
    }
    if (PyObject_GetBuffer(object, view, PyBUF_SIMPLE) == 0) {
        return 0;
    }
    PyObject *type_name = PyType_GetName(Py_TYPE(object));
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError, "%s: a C-contiguous bytes-like object is required, not '%U'", name, type_name);
    Py_XDECREF(type_name);
    return -1;
}

/* ---- Encoding ---------------------------------------------------------- */

/* The length of the field "%d " of each byte times each prime of the
 * table, by byte and index in the table; 0 past the table's ten. */
static uint8_t field_lengths[256][16];
/* And of the two fields of each byte and pair, as primepairs_random_pairs
 * gives them (first index + 16 * second). */
static uint8_t pair_lengths[256][256];

static unsigned decimal_length(int32_t value)
{
    unsigned length = value < 0 ? 2 : 1; /* the sign, the space */
    uint32_t rest = (uint32_t)(value < 0 ? -value : value);
    do {
        ++length;
        rest /= 10;
    } while (rest != 0);
    return length;
}

static void make_field_lengths(void)
{
    for (int byte = 0; byte < 256; ++byte) {
        const int32_t value = (int8_t)(uint8_t)byte;
        for (int index = 0; index < 10; ++index) {
            field_lengths[byte][index] = (uint8_t)decimal_length(value * primes[index]);
        }
        for (int pair = 0; pair < 256; ++pair) {
            pair_lengths[byte][pair] = (uint8_t)(field_lengths[byte][pair & 15] + field_lengths[byte][pair >> 4]);
        }
    }
}

/* Bytes of a block that are not the delimiter: one pair each. */
static size_t drawn_in(const unsigned char *bytes, size_t length, unsigned char delimiter)
{
    size_t count = 0;
    for (size_t i = 0; i < length; ++i) {
        count += bytes[i] != delimiter;
    }
    return count;
}

/* Large buffers are asked for in huge pages, as NumPy asks for its arrays:
 * a fresh output of a gigabyte otherwise takes longer to fault in, 4 KiB
 * at a time, than to write.  Only advice: the kernel may say no. */
static void advise_huge(void *start, size_t size)
{
#ifdef MADV_HUGEPAGE
    const uintptr_t huge = (uintptr_t)1 << 21;
    if (size < 2 * huge) {
        return;
    }
    const uintptr_t first = ((uintptr_t)start + huge - 1) & ~(huge - 1);
    const uintptr_t last = ((uintptr_t)start + size) & ~(huge - 1);
    if (last > first) {
        (void)madvise((void *)first, last - first, MADV_HUGEPAGE);
    }
#else
    (void)start;
    (void)size;
#endif
}

/* Draws the pairs of length bytes into pairs, one for each byte that is not
 * the delimiter, a block at a time, and adds up the length of the text they
 * make while the block's pairs are at hand; returns the pairs drawn. */
static size_t draw_pairs(struct primepairs_random *random, const unsigned char *bytes, size_t length,
                         unsigned char delimiter, uint8_t *pairs, size_t *text_length)
{
    size_t total = 0;
    size_t drawn = 0;
    for (size_t at = 0; at < length; at += ENCODE_BLOCK) {
        const size_t block = length - at < ENCODE_BLOCK ? length - at : ENCODE_BLOCK;
        const unsigned char *b = bytes + at;
        const size_t count = drawn_in(b, block, delimiter);
        uint8_t *pair = pairs + drawn;
        primepairs_random_pairs(random, count, pair);
        size_t lengths = 0;
        size_t j = 0;
        for (size_t i = 0; i < block; ++i) {
            const unsigned byte = b[i];
            const unsigned p = pair[j];
            const size_t field = pair_lengths[byte][p];
            const int ends = byte == delimiter;
            lengths += ends ? 1 : field;
            j += (size_t)!ends;
        }
        total += lengths;
        drawn += count;
    }
    *text_length = total;
    return drawn;
}

/* Writes the text of length bytes, their pairs drawn, into text, which
 * holds exactly what they make: a block at a time straight into it while
 * it has the room primepairs_format_lines asks for, the rest through
 * scratch. */
static void format_into(const unsigned char *bytes, size_t length, unsigned char delimiter, const uint8_t *pairs,
                        char *text, size_t text_length, char *scratch)
{
    size_t written = 0;
    for (size_t at = 0; at < length; at += ENCODE_BLOCK) {
        const size_t block = length - at < ENCODE_BLOCK ? length - at : ENCODE_BLOCK;
        const unsigned char *b = bytes + at;
        char *to = text_length - written >= PRIMEPAIRS_ENCODE_TEXT_MAX(block) ? text + written : scratch;
        const size_t size = primepairs_format_lines(b, block, delimiter, pairs, to);
        if (to == scratch) {
            memcpy(text + written, scratch, size);
        }
        written += size;
        pairs += drawn_in(b, block, delimiter);
    }
}

/* The encoder: a generator, drawn on from call to call, and what it has
 * drawn for, so that a copy can be made elsewhere by skipping as much. */
typedef struct {
    PyObject_HEAD struct primepairs_random random;
    unsigned char delimiter;
    uint32_t seed;
    unsigned long long drawn; /* bytes encoded that were not the delimiter */
} EncoderObject;

static int Encoder_init(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static char *keywords[] = {"seed", "delimiter", "drawn", NULL};
    EncoderObject *e = (EncoderObject *)self;
    unsigned long seed = 0;
    int delimiter = '\n';
    unsigned long long drawn = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "k|iK", keywords, &seed, &delimiter, &drawn)) {
        return -1;
    }
    e->seed = (uint32_t)seed;
    e->delimiter = (unsigned char)delimiter;
    e->drawn = drawn;
    primepairs_random_seed(&e->random, e->seed);
    for (unsigned long long left = drawn; left != 0;) {
        const size_t step = left > (SIZE_MAX >> 1) ? (SIZE_MAX >> 1) : (size_t)left;
        primepairs_random_skip(&e->random, step);
        left -= step;
    }
    return 0;
}

static PyObject *Encoder_encode(PyObject *self, PyObject *data)
{
    EncoderObject *e = (EncoderObject *)self;
    Py_buffer view;
    if (get_bytes(data, &view, "data") < 0) {
        return NULL;
    }
    const unsigned char *bytes = view.buf;
    const size_t length = (size_t)view.len;
    if (length > (PY_SSIZE_T_MAX - 4) / 12 - ENCODE_BLOCK) {
        PyBuffer_Release(&view);
        return PyErr_NoMemory();
    }
    uint8_t *pairs = malloc(length != 0 ? length : 1);
    char *scratch = malloc(PRIMEPAIRS_ENCODE_TEXT_MAX(ENCODE_BLOCK));
    if (pairs == NULL || scratch == NULL) {
        free(pairs);
        free(scratch);
        PyBuffer_Release(&view);
        return PyErr_NoMemory();
    }
    advise_huge(pairs, length);
    const int unlocked = length >= UNLOCKED_SIZE;
    PyThreadState *saved = unlocked ? PyEval_SaveThread() : NULL;
    size_t text_length = 0;
    const size_t drawn = draw_pairs(&e->random, bytes, length, e->delimiter, pairs, &text_length);
    e->drawn += drawn;
    if (saved != NULL) {
        PyEval_RestoreThread(saved);
    }
    PyObject *result = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)text_length);
    if (result != NULL) {
        char *text = PyBytes_AsString(result);
        advise_huge(text, text_length);
        saved = unlocked ? PyEval_SaveThread() : NULL;
        format_into(bytes, length, e->delimiter, pairs, text, text_length, scratch);
        if (saved != NULL) {
            PyEval_RestoreThread(saved);
        }
    }
    free(pairs);
    free(scratch);
    PyBuffer_Release(&view);
    return result;
}

static PyObject *Encoder_state(PyObject *self, PyObject *unused)
{
    (void)unused;
    EncoderObject *e = (EncoderObject *)self;
    return Py_BuildValue("(kiK)", (unsigned long)e->seed, (int)e->delimiter, e->drawn);
}

static PyMethodDef Encoder_methods[] = {
    {"encode", Encoder_encode, METH_O, "The value text of a chunk of bytes."},
    {"state", Encoder_state, METH_NOARGS, "(seed, delimiter, drawn): what makes this encoder again."},
    {NULL, NULL, 0, NULL},
};

static PyType_Slot Encoder_slots[] = {
    {Py_tp_init, Encoder_init},
    {Py_tp_new, PyType_GenericNew},
    {Py_tp_methods, Encoder_methods},
    {Py_tp_doc, "Encoder(seed, delimiter=10, drawn=0): a generator drawn on from chunk to chunk."},
    {0, NULL},
};

static PyType_Spec Encoder_spec = {"primepairs._primepairs.Encoder", sizeof(EncoderObject), 0, Py_TPFLAGS_DEFAULT,
                                   Encoder_slots};

/* ---- Decoding ---------------------------------------------------------- */

typedef struct {
    uint64_t line;
    char *reason;
} Refusal;

typedef struct {
    PyObject_HEAD struct primepairs_decoder *decoder;
    char terminator;
    int stop_at_refusal;
    int no_memory;
    /* What the current call found: texts, refusals, LFs read. */
    char *text;
    size_t text_size;
    size_t text_capacity;
    Refusal *refusals;
    size_t refusal_count;
    size_t refusal_capacity;
    uint64_t lines;
} DecoderObject;

static int reserve_text(DecoderObject *d, size_t more)
{
    if (more <= d->text_capacity - d->text_size) {
        return 1;
    }
    size_t grown = d->text_capacity * 2;
    if (grown < d->text_size + more) {
        grown = d->text_size + more;
    }
    char *moved = realloc(d->text, grown);
    if (moved == NULL) {
        d->no_memory = 1;
        return 0;
    }
    advise_huge(moved, grown);
    d->text = moved;
    d->text_capacity = grown;
    return 1;
}

static int on_piece(void *user, const char *text, size_t length, enum primepairs_piece_end end)
{
    DecoderObject *d = user;
    const size_t ending = end == PRIMEPAIRS_PIECE_LINE_END ? 1 : 0;
    if (!reserve_text(d, length + ending)) {
        return 1;
    }
    memcpy(d->text + d->text_size, text, length);
    d->text_size += length;
    if (ending != 0) {
        d->text[d->text_size++] = d->terminator;
    }
    return 0;
}

static int on_refusal(void *user, uint64_t line, const char *reason)
{
    DecoderObject *d = user;
    if (d->refusal_count == d->refusal_capacity) {
        const size_t grown = d->refusal_capacity == 0 ? 4 : 2 * d->refusal_capacity;
        Refusal *moved = realloc(d->refusals, grown * sizeof *moved);
        if (moved == NULL) {
            d->no_memory = 1;
            return 1;
        }
        d->refusals = moved;
        d->refusal_capacity = grown;
    }
    char *copy = strdup(reason);
    if (copy == NULL) {
        d->no_memory = 1;
        return 1;
    }
    d->refusals[d->refusal_count++] = (Refusal){line, copy};
    return d->stop_at_refusal;
}

static int Decoder_init(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static char *keywords[] = {"terminator", NULL};
    DecoderObject *d = (DecoderObject *)self;
    int terminator = '\n';
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|i", keywords, &terminator)) {
        return -1;
    }
    d->terminator = (char)terminator;
    primepairs_decoder_free(d->decoder);
    d->decoder = primepairs_decoder_new_pieces(on_piece, on_refusal, d, PRIMEPAIRS_HOLD_ALL);
    if (d->decoder == NULL) {
        PyErr_NoMemory();
        return -1;
    }
    return 0;
}

static void clear_found(DecoderObject *d)
{
    for (size_t i = 0; i < d->refusal_count; ++i) {
        free(d->refusals[i].reason);
    }
    free(d->refusals);
    free(d->text);
    d->refusals = NULL;
    d->refusal_count = d->refusal_capacity = 0;
    d->text = NULL;
    d->text_size = d->text_capacity = 0;
    d->lines = 0;
    d->no_memory = 0;
}

static void Decoder_dealloc(PyObject *self)
{
    DecoderObject *d = (DecoderObject *)self;
    primepairs_decoder_free(d->decoder);
    clear_found(d);
    PyTypeObject *type = Py_TYPE(self);
    freefunc tp_free = (freefunc)PyType_GetSlot(type, Py_tp_free);
    tp_free(self);
    Py_DECREF(type);
}

/* (text, [(line, reason), ...], LFs read, stopped) of what a call found.
 * The LFs tell which line the next byte is in: a line may be refused before
 * its LF comes. */
static PyObject *take_found(DecoderObject *d, enum primepairs_feed_status status)
{
    if (d->no_memory || status == PRIMEPAIRS_FEED_NO_MEMORY) {
        primepairs_decoder_reset(d->decoder);
        clear_found(d);
        return PyErr_NoMemory();
    }
    PyObject *refusals = PyList_New((Py_ssize_t)d->refusal_count);
    PyObject *text = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)d->text_size);
    if (text != NULL && d->text_size != 0) {
        char *to = PyBytes_AsString(text);
        advise_huge(to, d->text_size);
        memcpy(to, d->text, d->text_size);
    }
    PyObject *result = NULL;
    if (refusals != NULL && text != NULL) {
        size_t i = 0;
        for (; i < d->refusal_count; ++i) {
            PyObject *item = Py_BuildValue("(Ks)", (unsigned long long)d->refusals[i].line, d->refusals[i].reason);
            if (item == NULL) {
                break;
            }
            PyList_SetItem(refusals, (Py_ssize_t)i, item);
        }
        if (i == d->refusal_count) {
            result = Py_BuildValue("(OOKO)", text, refusals, (unsigned long long)d->lines,
                                   status == PRIMEPAIRS_FEED_STOPPED ? Py_True : Py_False);
        }
    }
    Py_XDECREF(refusals);
    Py_XDECREF(text);
    clear_found(d);
    return result;
}

static uint64_t count_line_feeds(const unsigned char *bytes, size_t size)
{
    uint64_t count = 0;
    for (const unsigned char *end = bytes + size; bytes != end; ++count) {
        const unsigned char *lf = memchr(bytes, '\n', (size_t)(end - bytes));
        if (lf == NULL) {
            break;
        }
        bytes = lf + 1;
    }
    return count;
}

static PyObject *Decoder_feed(PyObject *self, PyObject *args)
{
    DecoderObject *d = (DecoderObject *)self;
    PyObject *data = NULL;
    int stop = 0;
    if (!PyArg_ParseTuple(args, "O|p", &data, &stop)) {
        return NULL;
    }
    Py_buffer view;
    if (get_bytes(data, &view, "data") < 0) {
        return NULL;
    }
    d->stop_at_refusal = stop;
    const size_t size = (size_t)view.len;
    enum primepairs_feed_status status;
    if (size >= UNLOCKED_SIZE) {
        /* Most value text gives a tenth of its size or less; more grows. */
        (void)reserve_text(d, size / 8 + 64);
        Py_BEGIN_ALLOW_THREADS status = primepairs_decoder_feed(d->decoder, view.buf, size);
        d->lines = count_line_feeds(view.buf, size);
        Py_END_ALLOW_THREADS
    } else {
        status = primepairs_decoder_feed(d->decoder, view.buf, size);
        d->lines = count_line_feeds(view.buf, size);
    }
    PyBuffer_Release(&view);
    if (status == PRIMEPAIRS_FEED_STOPPED) {
        primepairs_decoder_reset(d->decoder);
    }
    return take_found(d, status);
}

static PyObject *Decoder_finish(PyObject *self, PyObject *args)
{
    DecoderObject *d = (DecoderObject *)self;
    int stop = 0;
    if (!PyArg_ParseTuple(args, "|p", &stop)) {
        return NULL;
    }
    d->stop_at_refusal = stop;
    const enum primepairs_feed_status status = primepairs_decoder_finish(d->decoder);
    return take_found(d, status);
}

static PyObject *Decoder_reset(PyObject *self, PyObject *unused)
{
    (void)unused;
    DecoderObject *d = (DecoderObject *)self;
    primepairs_decoder_reset(d->decoder);
    Py_RETURN_NONE;
}

static PyMethodDef Decoder_methods[] = {
    {"feed", Decoder_feed, METH_VARARGS,
     "feed(data, stop=False) -> (text, [(line, reason)], lines, stopped): the lines data ends."},
    {"finish", Decoder_finish, METH_VARARGS, "finish(stop=False): the same for a last line without its LF."},
    {"reset", Decoder_reset, METH_NOARGS, "Drops the line in progress; lines count from 1 again."},
    {NULL, NULL, 0, NULL},
};

static PyType_Slot Decoder_slots[] = {
    {Py_tp_init, Decoder_init},
    {Py_tp_new, PyType_GenericNew},
    {Py_tp_dealloc, Decoder_dealloc},
    {Py_tp_methods, Decoder_methods},
    {Py_tp_doc, "Decoder(terminator=10): the library's stream decoder, holding a line's whole text."},
    {0, NULL},
};

static PyType_Spec Decoder_spec = {"primepairs._primepairs.Decoder", sizeof(DecoderObject), 0, Py_TPFLAGS_DEFAULT,
                                   Decoder_slots};

/* (start, end) of each line numbered in lines, ascending, from 1, in data;
 * a line past the last LF ends where data does. */
static PyObject *line_spans(PyObject *module, PyObject *args)
{
    (void)module;
    PyObject *data = NULL;
    PyObject *numbers = NULL;
    if (!PyArg_ParseTuple(args, "OO!", &data, &PyList_Type, &numbers)) {
        return NULL;
    }
    Py_buffer view;
    if (get_bytes(data, &view, "data") < 0) {
        return NULL;
    }
    const char *bytes = view.buf;
    const size_t size = (size_t)view.len;
    const Py_ssize_t count = PyList_Size(numbers);
    PyObject *spans = PyList_New(count);
    size_t start = 0;
    unsigned long long line = 1;
    for (Py_ssize_t i = 0; spans != NULL && i < count; ++i) {
        const unsigned long long wanted = PyLong_AsUnsignedLongLong(PyList_GetItem(numbers, i));
        if (PyErr_Occurred()) {
            Py_CLEAR(spans);
            break;
        }
        while (line < wanted && start < size) {
            const char *lf = memchr(bytes + start, '\n', size - start);
            start = lf == NULL ? size : (size_t)(lf - bytes) + 1;
            ++line;
        }
        const char *lf = start < size ? memchr(bytes + start, '\n', size - start) : NULL;
        const size_t end = lf == NULL ? size : (size_t)(lf - bytes);
        PyList_SetItem(spans, i, Py_BuildValue("(nn)", (Py_ssize_t)start, (Py_ssize_t)end));
    }
    PyBuffer_Release(&view);
    return spans;
}

/* The offset of data's last LF, or -1. */
static PyObject *last_line_feed(PyObject *module, PyObject *data)
{
    (void)module;
    Py_buffer view;
    if (get_bytes(data, &view, "data") < 0) {
        return NULL;
    }
    const char *bytes = view.buf;
    Py_ssize_t at = view.len - 1;
    while (at >= 0 && bytes[at] != '\n') {
        --at;
    }
    PyBuffer_Release(&view);
    return PyLong_FromSsize_t(at);
}

/* ---- The generator ----------------------------------------------------- */

typedef struct {
    PyObject_HEAD struct primepairs_random random;
} RandomObject;

static int Random_init(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static char *keywords[] = {"seed", "draws", NULL};
    unsigned long seed = 0;
    unsigned long long draws = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "k|K", keywords, &seed, &draws)) {
        return -1;
    }
    primepairs_random_seek(&((RandomObject *)self)->random, (uint32_t)seed, draws);
    return 0;
}

static PyObject *Random_next(PyObject *self, PyObject *unused)
{
    (void)unused;
    return PyLong_FromLong(primepairs_random_next(&((RandomObject *)self)->random));
}

static PyMethodDef Random_methods[] = {
    {"next", Random_next, METH_NOARGS, "The next value, 0 to 2147483647, as rand() returns it."},
    {NULL, NULL, 0, NULL},
};

static PyType_Slot Random_slots[] = {
    {Py_tp_init, Random_init},
    {Py_tp_new, PyType_GenericNew},
    {Py_tp_methods, Random_methods},
    {Py_tp_doc, "Random(seed, draws=0): glibc's rand() after srand(seed), past draws values."},
    {0, NULL},
};

static PyType_Spec Random_spec = {"primepairs._primepairs.Random", sizeof(RandomObject), 0, Py_TPFLAGS_DEFAULT,
                                  Random_slots};

/* ---- Seeds ------------------------------------------------------------- */

/* Seeds a part of the window: about 25 ms of one core with AVX-512 for a
 * line, so that a Ctrl-C is heard soon and the parts' overhead is small. */
#define PART_SEEDS ((uint64_t)1 << 22)

/* A seed found, and the line of the search it makes. */
typedef struct {
    uint32_t line;
    uint32_t seed;
} FoundSeed;

/* A search of lines over a window, its parts taken in turn by threads. */
typedef struct {
    const struct primepairs_search_line *lines;
    size_t line_count;
    const void *work; /* the lines read, for a search of many */
    uint64_t first;
    uint64_t last;
    uint64_t parts;
    size_t keep;
    atomic_uint_fast64_t next; /* the next part to take */
    atomic_int stop;           /* a Ctrl-C, or no memory */
} LineSearch;

/* What a thread found in the parts it took, which it takes in increasing
 * order: each line's count, and its first keep seeds, so that the first
 * keep of the whole window are among the threads' first. */
typedef struct {
    LineSearch *search;
    unsigned long long *counts;
    FoundSeed *kept;
    size_t kept_count;
    size_t kept_room;
    int no_memory;
} Finder;

static int on_line_seed(void *user, size_t line, uint32_t seed)
{
    Finder *f = user;
    if (f->counts[line]++ < f->search->keep) {
        if (f->kept_count == f->kept_room) {
            const size_t room = f->kept_room == 0 ? 64 : 2 * f->kept_room;
            FoundSeed *more = realloc(f->kept, room * sizeof *more);
            if (more == NULL) {
                f->no_memory = 1;
                atomic_store(&f->search->stop, 1);
                return 1;
            }
            f->kept = more;
            f->kept_room = room;
        }
        f->kept[f->kept_count++] = (FoundSeed){(uint32_t)line, seed};
    }
    return atomic_load_explicit(&f->search->stop, memory_order_relaxed);
}

static int on_seed(void *user, uint32_t seed)
{
    return on_line_seed(user, 0, seed);
}

/* Takes the next part and searches it: one line as a search of its own,
 * many in one pass; 0 when no part is left or the search is stopped. */
static int search_next_part(Finder *f)
{
    LineSearch *s = f->search;
    const uint64_t number = atomic_fetch_add(&s->next, 1);
    if (number >= s->parts || atomic_load(&s->stop)) {
        return 0;
    }
    const uint64_t first = s->first + number * PART_SEEDS;
    const uint64_t last = s->last - first < PART_SEEDS ? s->last : first + PART_SEEDS - 1;
    if (s->line_count == 1) {
        (void)primepairs_find_seeds(s->lines[0].values, s->lines[0].count, (uint32_t)first, (uint32_t)last, on_seed, f);
    } else {
        (void)primepairs_find_seeds_lines(s->work, (uint32_t)first, (uint32_t)last, on_line_seed, f);
    }
    return 1;
}

static void *search_parts(void *user)
{
    while (search_next_part(user)) {
    }
    return NULL;
}

static int by_line_and_seed(const void *a, const void *b)
{
    const FoundSeed *x = a;
    const FoundSeed *y = b;
    if (x->line != y->line) {
        return x->line < y->line ? -1 : 1;
    }
    return x->seed < y->seed ? -1 : x->seed > y->seed ? 1 : 0;
}

/* [(status, count, [seed...])...]: each line's status, its seeds counted
 * over the finders, and the first keep of them in increasing order. */
static PyObject *line_results(const LineSearch *s, const enum primepairs_search_status *statuses, Finder *finders,
                              int finder_count)
{
    size_t total = 0;
    for (int i = 0; i < finder_count; ++i) {
        total += finders[i].kept_count;
    }
    FoundSeed *all = malloc((total != 0 ? total : 1) * sizeof *all);
    PyObject *results = all != NULL ? PyList_New((Py_ssize_t)s->line_count) : NULL;
    if (results == NULL) {
        free(all);
        return all == NULL ? PyErr_NoMemory() : NULL;
    }
    total = 0;
    for (int i = 0; i < finder_count; ++i) {
        memcpy(all + total, finders[i].kept, finders[i].kept_count * sizeof *all);
        total += finders[i].kept_count;
    }
    qsort(all, total, sizeof *all, by_line_and_seed);
    size_t at = 0;
    for (size_t line = 0; line < s->line_count; ++line) {
        unsigned long long count = 0;
        for (int i = 0; i < finder_count; ++i) {
            count += finders[i].counts[line];
        }
        PyObject *seeds = PyList_New(0);
        for (; seeds != NULL && at < total && all[at].line == line; ++at) {
            if ((size_t)PyList_Size(seeds) == s->keep) {
                continue;
            }
            PyObject *seed = PyLong_FromUnsignedLong(all[at].seed);
            if (seed == NULL || PyList_Append(seeds, seed) < 0) {
                Py_CLEAR(seeds);
            }
            Py_XDECREF(seed);
        }
        PyObject *result = seeds != NULL ? Py_BuildValue("(iKO)", (int)statuses[line], count, seeds) : NULL;
        Py_XDECREF(seeds);
        if (result == NULL) {
            Py_DECREF(results);
            free(all);
            return NULL;
        }
        PyList_SetItem(results, (Py_ssize_t)line, result);
    }
    free(all);
    return results;
}

/* Searches s on threads threads, this one among them, which hears the
 * signals between its parts: an exception a handler raises (Ctrl-C's
 * KeyboardInterrupt) stops the search, and is left set. */
static void search_lines_on_threads(LineSearch *s, Finder *finders, int threads)
{
    pthread_t *ids = calloc((size_t)threads, sizeof *ids);
    PyThreadState *saved = PyEval_SaveThread();
    int started = 0;
    for (; ids != NULL && started < threads - 1; ++started) {
        if (pthread_create(&ids[started], NULL, search_parts, &finders[started + 1]) != 0) {
            break;
        }
    }
    int heard = 0;
    while (search_next_part(&finders[0])) {
        PyEval_RestoreThread(saved);
        heard = PyErr_CheckSignals() < 0;
        saved = PyEval_SaveThread();
        if (heard) {
            atomic_store(&s->stop, 1);
            break;
        }
    }
    for (int i = 0; i < started; ++i) {
        pthread_join(ids[i], NULL);
    }
    PyEval_RestoreThread(saved);
    free(ids);
}

/* find_seeds_lines([values...], first, last, keep, threads)
 *     -> ([(status, count, [seed...])...], error):
 * each line's values as int32 in native order, searched in one pass over
 * the window first..last in parts that threads threads take in turn.
 * error is None, or the KeyboardInterrupt that stopped the search between
 * parts, whereupon the results are what was found; any other exception a
 * signal's handler raises is raised. */
static PyObject *find_seeds_lines(PyObject *module, PyObject *args)
{
    (void)module;
    PyObject *list = NULL;
    unsigned long first = 0;
    unsigned long last = 0;
    Py_ssize_t keep = 0;
    int threads = 1;
    if (!PyArg_ParseTuple(args, "O!kkni", &PyList_Type, &list, &first, &last, &keep, &threads)) {
        return NULL;
    }
    const size_t line_count = (size_t)PyList_Size(list);
    if (keep < 0 || first > 0xFFFFFFFFUL || last > 0xFFFFFFFFUL || line_count > UINT32_MAX) {
        PyErr_SetString(PyExc_ValueError, "find_seeds_lines: an argument is out of range");
        return NULL;
    }
    Py_buffer *views = calloc(line_count != 0 ? line_count : 1, sizeof *views);
    struct primepairs_search_line *lines = calloc(line_count != 0 ? line_count : 1, sizeof *lines);
    enum primepairs_search_status *statuses = calloc(line_count != 0 ? line_count : 1, sizeof *statuses);
    void *work = malloc(primepairs_search_lines_work(line_count));
    size_t viewed = 0;
    PyObject *results = NULL;
    PyObject *error = NULL;
    Finder *finders = NULL;
    int finder_count = 0;
    LineSearch search = {lines, line_count, work, first, last, 0, (size_t)keep, 0, 0};
    if (views == NULL || lines == NULL || statuses == NULL || work == NULL) {
        PyErr_NoMemory();
        goto done;
    }
    for (; viewed < line_count; ++viewed) {
        if (get_bytes(PyList_GetItem(list, (Py_ssize_t)viewed), &views[viewed], "values") < 0) {
            goto done;
        }
        lines[viewed] = (struct primepairs_search_line){views[viewed].buf, (size_t)views[viewed].len / sizeof(int32_t)};
    }
    primepairs_search_lines_read(lines, line_count, statuses, work);
    int searched = 0;
    for (size_t i = 0; i < line_count; ++i) {
        searched = searched || statuses[i] == PRIMEPAIRS_SEARCH_DONE;
    }
    search.parts = searched && first <= last ? ((uint64_t)last - first) / PART_SEEDS + 1 : 0;
    finder_count = threads < 1 || search.parts == 0 ? 1 : threads;
    if ((uint64_t)finder_count > search.parts && search.parts != 0) {
        finder_count = (int)search.parts;
    }
    finders = calloc((size_t)finder_count, sizeof *finders);
    int ready = finders != NULL;
    for (int i = 0; ready && i < finder_count; ++i) {
        finders[i].search = &search;
        finders[i].counts = calloc(line_count != 0 ? line_count : 1, sizeof *finders[i].counts);
        ready = finders[i].counts != NULL;
    }
    if (!ready) {
        PyErr_NoMemory();
        goto done;
    }
    if (search.parts != 0) {
        search_lines_on_threads(&search, finders, finder_count);
    }
    for (int i = 0; i < finder_count; ++i) {
        if (finders[i].no_memory && !PyErr_Occurred()) {
            PyErr_NoMemory();
        }
    }
    if (PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) {
            goto done;
        }
        PyObject *type = NULL;
        PyObject *traceback = NULL;
        PyErr_Fetch(&type, &error, &traceback);
        PyErr_NormalizeException(&type, &error, &traceback);
        if (traceback != NULL) {
            (void)PyException_SetTraceback(error, traceback);
        }
        Py_XDECREF(type);
        Py_XDECREF(traceback);
    }
    PyObject *found = line_results(&search, statuses, finders, finder_count);
    if (found != NULL) {
        results = Py_BuildValue("(NO)", found, error != NULL ? error : Py_None);
    }
done:
    Py_XDECREF(error);
    for (int i = 0; finders != NULL && i < finder_count; ++i) {
        free(finders[i].counts);
        free(finders[i].kept);
    }
    free(finders);
    for (size_t i = 0; i < viewed; ++i) {
        PyBuffer_Release(&views[i]);
    }
    free(views);
    free(lines);
    free(statuses);
    free(work);
    return results;
}

/* ---- Chains ------------------------------------------------------------ */

/* The generators of seeds that made the lines of a file so far, each past
 * those lines' draws: a line continues them when a generator's next draws
 * make it. */
typedef struct {
    PyObject_HEAD uint32_t *seeds;
    struct primepairs_random *generators;
    size_t count;
} ChainObject;

static int Chain_init(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static char *keywords[] = {"seeds", "text", NULL};
    ChainObject *c = (ChainObject *)self;
    PyObject *list = NULL;
    PyObject *data = NULL;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!O", keywords, &PyList_Type, &list, &data)) {
        return -1;
    }
    Py_buffer view;
    if (get_bytes(data, &view, "text") < 0) {
        return -1;
    }
    const Py_ssize_t count = PyList_Size(list);
    uint32_t *seeds = malloc(sizeof *seeds * (size_t)(count != 0 ? count : 1));
    struct primepairs_random *generators = malloc(sizeof *generators * (size_t)(count != 0 ? count : 1));
    if (seeds == NULL || generators == NULL) {
        free(seeds);
        free(generators);
        PyBuffer_Release(&view);
        PyErr_NoMemory();
        return -1;
    }
    for (Py_ssize_t i = 0; i < count; ++i) {
        const unsigned long seed = PyLong_AsUnsignedLong(PyList_GetItem(list, i));
        if (PyErr_Occurred() || seed > 0xFFFFFFFFUL) {
            free(seeds);
            free(generators);
            PyBuffer_Release(&view);
            if (!PyErr_Occurred()) {
                PyErr_SetString(PyExc_ValueError, "seeds: a seed is out of range");
            }
            return -1;
        }
        seeds[i] = (uint32_t)seed;
        primepairs_random_seed(&generators[i], seeds[i]);
        primepairs_random_skip(&generators[i], (size_t)view.len);
    }
    PyBuffer_Release(&view);
    free(c->seeds);
    free(c->generators);
    c->seeds = seeds;
    c->generators = generators;
    c->count = (size_t)count;
    return 0;
}

static void Chain_dealloc(PyObject *self)
{
    ChainObject *c = (ChainObject *)self;
    free(c->seeds);
    free(c->generators);
    PyTypeObject *type = Py_TYPE(self);
    freefunc tp_free = (freefunc)PyType_GetSlot(type, Py_tp_free);
    tp_free(self);
    Py_DECREF(type);
}

static PyObject *Chain_skip(PyObject *self, PyObject *data)
{
    ChainObject *c = (ChainObject *)self;
    Py_buffer view;
    if (get_bytes(data, &view, "text") < 0) {
        return NULL;
    }
    for (size_t i = 0; i < c->count; ++i) {
        primepairs_random_skip(&c->generators[i], (size_t)view.len);
    }
    PyBuffer_Release(&view);
    Py_RETURN_NONE;
}

/* follow(values, text) -> bool: keeps the generators whose draws for text
 * give values (int32, native order), moved past them; when none does, the
 * chain stays as it was. */
static PyObject *Chain_follow(PyObject *self, PyObject *args)
{
    ChainObject *c = (ChainObject *)self;
    PyObject *values_object = NULL;
    PyObject *text_object = NULL;
    if (!PyArg_ParseTuple(args, "OO", &values_object, &text_object)) {
        return NULL;
    }
    Py_buffer values;
    Py_buffer text;
    if (get_bytes(values_object, &values, "values") < 0) {
        return NULL;
    }
    if (get_bytes(text_object, &text, "text") < 0) {
        PyBuffer_Release(&values);
        return NULL;
    }
    const size_t length = (size_t)text.len;
    int32_t *drawn = NULL;
    int matches = (size_t)values.len == 2 * length * sizeof(int32_t);
    if (matches) {
        drawn = malloc(2 * length * sizeof *drawn + 1);
        if (drawn == NULL) {
            PyBuffer_Release(&values);
            PyBuffer_Release(&text);
            return PyErr_NoMemory();
        }
    }
    size_t kept = 0;
    for (size_t i = 0; matches && i < c->count; ++i) {
        struct primepairs_random generator = c->generators[i];
        primepairs_encode_random(&generator, text.buf, length, drawn);
        if (memcmp(drawn, values.buf, 2 * length * sizeof *drawn) == 0) {
            ++kept;
        }
    }
    if (kept != 0) {
        size_t to = 0;
        for (size_t i = 0; i < c->count; ++i) {
            struct primepairs_random generator = c->generators[i];
            primepairs_encode_random(&generator, text.buf, length, drawn);
            if (memcmp(drawn, values.buf, 2 * length * sizeof *drawn) == 0) {
                c->seeds[to] = c->seeds[i];
                c->generators[to] = generator;
                ++to;
            }
        }
        c->count = to;
    }
    free(drawn);
    PyBuffer_Release(&values);
    PyBuffer_Release(&text);
    return PyBool_FromLong(kept != 0);
}

static PyObject *Chain_seeds(PyObject *self, PyObject *unused)
{
    (void)unused;
    ChainObject *c = (ChainObject *)self;
    PyObject *list = PyList_New((Py_ssize_t)c->count);
    for (size_t i = 0; list != NULL && i < c->count; ++i) {
        PyObject *seed = PyLong_FromUnsignedLong(c->seeds[i]);
        if (seed == NULL) {
            Py_CLEAR(list);
            break;
        }
        PyList_SetItem(list, (Py_ssize_t)i, seed);
    }
    return list;
}

static PyMethodDef Chain_methods[] = {
    {"skip", Chain_skip, METH_O, "skip(text): each generator moved past the draws of text."},
    {"follow", Chain_follow, METH_VARARGS, "follow(values, text) -> bool: the generators whose draws make them kept."},
    {"seeds", Chain_seeds, METH_NOARGS, "The seeds followed, in increasing order."},
    {NULL, NULL, 0, NULL},
};

static PyType_Slot Chain_slots[] = {
    {Py_tp_init, Chain_init},
    {Py_tp_new, PyType_GenericNew},
    {Py_tp_dealloc, Chain_dealloc},
    {Py_tp_methods, Chain_methods},
    {Py_tp_doc, "Chain(seeds, text): each seed's generator, past the draws of text."},
    {0, NULL},
};

static PyType_Spec Chain_spec = {"primepairs._primepairs.Chain", sizeof(ChainObject), 0, Py_TPFLAGS_DEFAULT,
                                 Chain_slots};

/* ---- The module -------------------------------------------------------- */

static PyObject *table(PyObject *module, PyObject *unused)
{
    (void)module;
    (void)unused;
    PyObject *result = PyTuple_New(10);
    for (Py_ssize_t i = 0; result != NULL && i < 10; ++i) {
        PyTuple_SetItem(result, i, PyLong_FromLong(primes[i]));
    }
    return result;
}

static PyMethodDef module_methods[] = {
    {"line_spans", line_spans, METH_VARARGS, "line_spans(data, [line...]) -> [(start, end)...]"},
    {"last_line_feed", last_line_feed, METH_O, "The offset of the last LF in data, or -1."},
    {"find_seeds_lines", find_seeds_lines, METH_VARARGS,
     "find_seeds_lines([values...], first, last, keep, threads) -> ([(status, count, [seed...])...], error)"},
    {"primes", table, METH_NOARGS, "The ten primes of the table."},
    {NULL, NULL, 0, NULL},
};

static int add_type(PyObject *module, PyType_Spec *spec, const char *name)
{
    PyObject *type = PyType_FromSpec(spec);
    if (type == NULL) {
        return -1;
    }
    const int status = PyModule_AddObjectRef(module, name, type);
    Py_DECREF(type);
    return status;
}

static int exec_module(PyObject *module)
{
    make_field_lengths();
    if (add_type(module, &Encoder_spec, "Encoder") < 0 || add_type(module, &Decoder_spec, "Decoder") < 0 ||
        add_type(module, &Random_spec, "Random") < 0 || add_type(module, &Chain_spec, "Chain") < 0) {
        return -1;
    }
    return PyModule_AddIntConstant(module, "SEARCH_DONE", PRIMEPAIRS_SEARCH_DONE) < 0 ||
                   PyModule_AddIntConstant(module, "SEARCH_ANY_SEED", PRIMEPAIRS_SEARCH_ANY_SEED) < 0 ||
                   PyModule_AddIntConstant(module, "SEARCH_BAD_LINE", PRIMEPAIRS_SEARCH_BAD_LINE) < 0
               ? -1
               : 0;
}

static PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, exec_module},
    {0, NULL},
};

static struct PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "primepairs._primepairs",
    "The library's C API, as the primepairs package uses it.",
    0,
    module_methods,
    module_slots,
    NULL,
    NULL,
    NULL,
};

PyMODINIT_FUNC PyInit__primepairs(void)
{
    return PyModuleDef_Init(&module_def);
}
