#include "decode_run.h"

#include "inputs.h"
#include "messages.h"
#include "pool.h"
#include "workers.h"

#include <primepairs/decode.h>
#include <primepairs/random.h>

#include <cerrno>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The most of a line's text held back until the line is judged: a longer
// line's text is written as it is checked.
constexpr std::size_t line_hold = std::size_t{64} * 1024;

// Jobs a thread may hold: one being worked while one waits to go out.
constexpr unsigned jobs_a_thread = 2;

struct Decoding;

// Says what is wrong with a line: at once, or, in a job, kept for its emit.
using ReportFn = bool (*)(Decoding &d, std::uint64_t line, const char *what);

struct Decoding {
    primepairs_decoder *decoder = nullptr;
    Output *out = nullptr;
    char terminator = '\n';         // what ends each text written
    const char *shown = nullptr;    // the input's name as messages show it
    std::uint64_t lines = 0;        // lines of this input answered so far
    std::uint64_t line_base = 0;    // lines answered before the decoder's line 1
    std::uint64_t line_written = 0; // bytes of the line being read already written
    bool refused = false;           // a line was refused, in any input
    ReportFn report = nullptr;
    void *job = nullptr; // the job's own, for report
};

bool report_now(Decoding &d, std::uint64_t line, const char *what)
{
    return report_line(*d.out, d.shown, line, what);
}

// Any piece but a whole line ended by its LF: a long line's pieces and
// end, and a last line without its LF.
[[gnu::noinline]] int on_other_piece(Decoding &d, const char *text, std::size_t length, primepairs_piece_end end)
{
    const bool ended = end != PRIMEPAIRS_PIECE_MORE;
    d.lines += ended ? 1 : 0;
    const std::size_t ending = end == PRIMEPAIRS_PIECE_LINE_END ? 1 : 0;
    if (!ended || d.line_written != 0) {
        // The pieces of a long line are out for good, and as large as the
        // output's buffer: they go at once, not copied there first.
        d.line_written = ended ? 0 : d.line_written + length;
        return output_write_through(*d.out, text, length) && output_end_line(*d.out, &d.terminator, ending) ? 0 : 1;
    }
    return output_line(*d.out, text, length, &d.terminator, ending) ? 0 : 1;
}

// Most calls are a whole line ended by its LF, the short way: apart from
// the other pieces, it costs ten instructions a line fewer.
int on_piece(void *user, const char *text, std::size_t length, primepairs_piece_end end)
{
    auto &d = *static_cast<Decoding *>(user);
    if (end == PRIMEPAIRS_PIECE_LINE_END && d.line_written == 0) {
        ++d.lines;
        return output_line(*d.out, text, length, &d.terminator, 1) ? 0 : 1;
    }
    return on_other_piece(d, text, length, end);
}

int on_refusal(void *user, std::uint64_t line, const char *reason)
{
    auto &d = *static_cast<Decoding *>(user);
    d.lines = d.line_base + line;
    d.refused = true;
    if (d.line_written == 0) {
        return d.report(d, d.lines, reason) ? 0 : 1;
    }
    // What went out stays, ended, so that the next text starts a line of its own.
    char what[512];
    (void)std::snprintf(what, sizeof what, "%s; %" PRIu64 " bytes of its text were written", reason, d.line_written);
    d.line_written = 0;
    return output_end_line(*d.out, &d.terminator, 1) && d.report(d, d.lines, what) ? 0 : 1;
}

// A refusal a job met, said when the job is emitted, in its place.
struct Refusal {
    std::size_t at = 0;     // the bytes of the job's output before it
    std::uint64_t line = 0; // the job's own line number
    std::size_t text = 0;   // where its message starts in the job's texts
};

// A slot's job: its bytes, its own decoder, and what it found there, texts
// and refusals.
struct DecodeJob {
    Decoding d;            // its own decoder, and an Output into output
    char *input = nullptr; // the bytes read, of which the job's [start, start + size)
    std::size_t start = 0;
    std::size_t size = 0;
    char *output = nullptr;
    std::size_t output_size = 0;
    std::size_t output_capacity = 0;
    Refusal *refusals = nullptr;
    std::size_t refusal_count = 0;
    std::size_t refusal_capacity = 0;
    char *texts = nullptr;
    std::size_t texts_used = 0;
    std::size_t texts_capacity = 0;
    std::uint64_t no_memory_line = 0; // the line a lack of memory stopped at, or 0
};

// Grows a buffer of items to hold one more, at least; false without memory.
template <typename T> bool make_room(T *&items, std::size_t &capacity, std::size_t needed)
{
    if (needed <= capacity) {
        return true;
    }
    const std::size_t grown = needed > 2 * capacity ? needed : 2 * capacity;
    void *moved = std::realloc(items, grown * sizeof(T));
    if (moved == nullptr) {
        return false;
    }
    items = static_cast<T *>(moved);
    capacity = grown;
    return true;
}

// The job's Output writes into the job's output, which holds the most
// a job's input can give: a text byte takes at least three bytes of value
// text, and a text's end one, a LF.
int write_to_job(void *context, const char *bytes, std::size_t size)
{
    auto &dj = *static_cast<DecodeJob *>(context);
    if (size > dj.output_capacity - dj.output_size) {
        return ENOBUFS;
    }
    std::memcpy(dj.output + dj.output_size, bytes, size);
    dj.output_size += size;
    return 0;
}

bool report_later(Decoding &d, std::uint64_t line, const char *what)
{
    auto &dj = *static_cast<DecodeJob *>(d.job);
    const std::size_t length = std::strlen(what) + 1;
    if (!output_flush(*d.out) || !make_room(dj.refusals, dj.refusal_capacity, dj.refusal_count + 1) ||
        !make_room(dj.texts, dj.texts_capacity, dj.texts_used + length)) {
        dj.no_memory_line = output_ok(*d.out) ? line : 0;
        return false;
    }
    dj.refusals[dj.refusal_count++] = Refusal{dj.output_size, line, dj.texts_used};
    std::memcpy(dj.texts + dj.texts_used, what, length);
    dj.texts_used += length;
    return true;
}

// The program: the decoder that takes what goes through feed, and the jobs'.
struct Program {
    Decoding d;
    bool mid_line = false;     // d.decoder holds the start of a line
    bool decoder_fresh = true; // d.decoder's line 1 is the next line to answer
    Pool *pool = nullptr;
    DecodeJob *jobs = nullptr; // one a slot
};

void start(void *context, const char *shown)
{
    auto &p = *static_cast<Program *>(context);
    p.d.shown = shown;
    p.d.lines = 0;
    p.d.line_base = 0;
    p.d.line_written = 0;
    p.mid_line = false;
    p.decoder_fresh = true;
}

// Whether the decoder may go on; if not, says why, unless output failed,
// which the caller says.
bool went_on(Decoding &d, primepairs_feed_status status)
{
    if (status == PRIMEPAIRS_FEED_NO_MEMORY) {
        (void)report_line(*d.out, d.shown, d.lines + 1, "out of memory");
    }
    return status == PRIMEPAIRS_FEED_OK;
}

bool feed(void *context, const char *bytes, std::size_t size)
{
    auto &p = *static_cast<Program *>(context);
    if (p.decoder_fresh) {
        // Every line before is answered: the decoder numbers on from them.
        p.d.line_base = p.d.lines;
        p.decoder_fresh = false;
    }
    p.mid_line = size != 0 ? bytes[size - 1] != '\n' : p.mid_line;
    return went_on(p.d, primepairs_decoder_feed(p.d.decoder, bytes, size));
}

bool finish(void *context)
{
    auto &p = *static_cast<Program *>(context);
    return went_on(p.d, primepairs_decoder_finish(p.d.decoder));
}

// An input that broke off: its last line, cut short, is neither written
// nor refused; what went out of it already is ended, as for a refusal.
void abandon(void *context)
{
    auto &p = *static_cast<Program *>(context);
    primepairs_decoder_reset(p.d.decoder);
    if (p.d.line_written != 0) {
        (void)output_end_line(*p.d.out, &p.d.terminator, 1);
        p.d.line_written = 0;
    }
}

// Of a full piece: the end of a line feed's decoder has begun,
// then, for a job, the whole lines after it.  A piece that is all one line
// goes to feed's decoder too, which holds no more of it than
// one thread does.
std::size_t split(void *context, const char *bytes, std::size_t size, std::size_t *job_size)
{
    const auto &p = *static_cast<const Program *>(context);
    std::size_t first = 0;
    if (p.mid_line) {
        const void *end = std::memchr(bytes, '\n', size);
        first = end != nullptr ? static_cast<std::size_t>(static_cast<const char *>(end) - bytes) + 1 : size;
    }
    std::size_t last = size;
    while (last > first && bytes[last - 1] != '\n') {
        --last;
    }
    if (last == 0) {
        *job_size = 0;
        return size;
    }
    *job_size = last - first;
    return first;
}

char *job_buffer(void *context, unsigned slot)
{
    return static_cast<Program *>(context)->jobs[slot].input;
}

void take_job(void *context, unsigned slot, std::uint64_t /*number*/, std::size_t start, std::size_t size)
{
    DecodeJob &dj = static_cast<Program *>(context)->jobs[slot];
    dj.start = start;
    dj.size = size;
}

void work(void *context, unsigned slot)
{
    DecodeJob &dj = static_cast<Program *>(context)->jobs[slot];
    dj.output_size = 0;
    dj.refusal_count = 0;
    dj.texts_used = 0;
    dj.no_memory_line = 0;
    dj.d.lines = 0;
    dj.d.line_written = 0;
    primepairs_feed_status status = primepairs_decoder_feed(dj.d.decoder, dj.input + dj.start, dj.size);
    if (status == PRIMEPAIRS_FEED_OK) {
        status = primepairs_decoder_finish(dj.d.decoder);
    } else {
        primepairs_decoder_reset(dj.d.decoder);
    }
    if (!output_flush_all(*dj.d.out) || (status != PRIMEPAIRS_FEED_OK && dj.no_memory_line == 0)) {
        dj.no_memory_line = dj.d.lines + 1;
    }
}

// Writes a job's texts, and says its refusals between them, as the main
// thread's decoder would have.
bool finish_job(void *context, unsigned slot)
{
    auto &p = *static_cast<Program *>(context);
    const DecodeJob &dj = p.jobs[slot];
    if (!p.decoder_fresh) {
        // At a line's start, so this calls nothing: feed's decoder numbers
        // from 1 again after the job's lines.
        (void)primepairs_decoder_finish(p.d.decoder);
        p.decoder_fresh = true;
    }
    Output &out = *p.d.out;
    std::size_t written = 0;
    for (std::size_t i = 0; i < dj.refusal_count; ++i) {
        const Refusal &refusal = dj.refusals[i];
        p.d.refused = true;
        if (!output_write_through(out, dj.output + written, refusal.at - written) ||
            !report_line(out, p.d.shown, p.d.lines + refusal.line, dj.texts + refusal.text)) {
            return false;
        }
        written = refusal.at;
    }
    if (!output_write_through(out, dj.output + written, dj.output_size - written)) {
        return false;
    }
    if (dj.no_memory_line != 0) {
        (void)report_line(out, p.d.shown, p.d.lines + dj.no_memory_line, "out of memory");
        return false;
    }
    p.d.lines += dj.d.lines;
    return true;
}

void close_jobs(Program &p)
{
    const unsigned count = p.pool != nullptr ? pool_slots(*p.pool) : 0;
    pool_close(p.pool);
    p.pool = nullptr;
    for (unsigned i = 0; p.jobs != nullptr && i < count; ++i) {
        primepairs_decoder_free(p.jobs[i].d.decoder);
        output_close(p.jobs[i].d.out);
        std::free(p.jobs[i].input);
        std::free(p.jobs[i].output);
        std::free(p.jobs[i].refusals);
        std::free(p.jobs[i].texts);
    }
    std::free(p.jobs);
    p.jobs = nullptr;
}

// Has a job's decoder make its room for a line's text, and the job its room
// for a refusal, now: where memory is short, the program then starts fewer
// threads, rather than run out of it at a line that depends on the run.
bool warm_up(DecodeJob &dj)
{
    primepairs_random random;
    primepairs_random_seed(&random, 1);
    char line[PRIMEPAIRS_ENCODE_TEXT_MAX(1) + 1];
    const std::size_t length = primepairs_encode_text(&random, "x", 1, line);
    line[length] = '\n';
    const bool fed = primepairs_decoder_feed(dj.d.decoder, line, length + 1) == PRIMEPAIRS_FEED_OK &&
                     primepairs_decoder_finish(dj.d.decoder) == PRIMEPAIRS_FEED_OK && output_flush_all(*dj.d.out);
    dj.output_size = 0;
    return fed && make_room(dj.refusals, dj.refusal_capacity, 16) && make_room(dj.texts, dj.texts_capacity, 1024);
}

// The pool and a decoder for each of its slots, with room for a job's
// lines read on past its piece; false without memory.
bool open_jobs(Program &p, unsigned threads, std::size_t piece)
{
    p.pool = pool_open(threads, jobs_a_thread * threads);
    if (p.pool == nullptr) {
        return false;
    }
    const unsigned count = pool_slots(*p.pool);
    p.jobs = static_cast<DecodeJob *>(std::calloc(count, sizeof(DecodeJob)));
    if (p.jobs == nullptr) {
        return false;
    }
    const std::size_t room = 2 * piece + 1;
    for (unsigned i = 0; i < count; ++i) {
        DecodeJob &dj = p.jobs[i];
        dj = DecodeJob{};
        // A text byte takes at least three bytes of value text, and a text's
        // end one, a LF: the texts fit in the bytes they came from.
        dj.input = static_cast<char *>(std::malloc(room));
        dj.output = static_cast<char *>(std::malloc(room));
        dj.output_capacity = room;
        dj.d.terminator = p.d.terminator;
        dj.d.report = report_later;
        dj.d.job = &dj;
        dj.d.decoder = primepairs_decoder_new_pieces(on_piece, on_refusal, &dj.d, line_hold);
        dj.d.out = output_open(decode_output_size, write_to_job, &dj);
        if (dj.input == nullptr || dj.output == nullptr || dj.d.decoder == nullptr || dj.d.out == nullptr ||
            !warm_up(dj)) {
            return false;
        }
    }
    return true;
}

} // namespace

int decode_run(char *const names[], int count, const DecodeSettings &settings, Output &out)
{
    Program p;
    p.d.terminator = settings.terminator;
    p.d.report = report_now;
    p.d.out = &out;
    p.d.decoder = primepairs_decoder_new_pieces(on_piece, on_refusal, &p.d, line_hold);
    if (p.d.decoder == nullptr) {
        return fail("out of memory");
    }
    open_threads_that_fit(
        threads_for_inputs(settings.threads, names, count, settings.piece),
        [&p, &settings](unsigned threads) { return open_jobs(p, threads, settings.piece); }, [&p] { close_jobs(p); });
    InputSink sink{start, feed, finish, abandon, nullptr, &p, &p.d.refused};
    if (p.pool != nullptr) {
        sink.pool = p.pool;
        sink.piece = settings.piece;
        sink.whole_lines = true;
        sink.buffer = job_buffer;
        sink.split = split;
        sink.job = take_job;
        sink.work = work;
        sink.finish_job = finish_job;
    }
    const int status = read_inputs_through(names, count, settings.read_size, out, sink);
    close_jobs(p);
    primepairs_decoder_free(p.d.decoder);
    return status;
}
