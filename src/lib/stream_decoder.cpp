// The stream decoder: a state machine over the bytes fed to it, read where
// they lie, which keeps a number, a minus sign or a CR across feeds, so that
// any split of the input reads alike.  Here: the C API, the text held for
// a line, and the refusals; the scan and the fast path are files of their
// own (stream_decoder.h).
#include "stream_decoder.h"

#include "cpu_paths.h"
#include "decode_path.h"
#include "refusal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace primepairs_detail::stream {

namespace {

// A line's text above this is let go at the end of a stream, so that one
// long line does not hold its memory for the streams after it.
constexpr std::size_t kept_text_capacity = std::size_t{64} * 1024;
constexpr std::size_t first_text_capacity = 256;
constexpr std::size_t whole_hold_limit = std::size_t{1024} * 1024;

} // namespace

// The one call of a refused line; the line's held text is dropped.
void refuse(Decoder &d, const char *what)
{
    if (d.on_refusal != nullptr) {
        stop_if(d, d.on_refusal(d.user, d.line, what));
    }
    d.now.where = Where::skipping;
}

// A refusal whose words name no column names one when part of the line has
// gone out already, so that the reader can find where it went wrong.
void refuse_at(Decoder &d, std::uint64_t column, char *what)
{
    if (d.now.given != 0) {
        word_with_column(what, column, what);
    }
    refuse(d, what);
}

void refuse_byte(Decoder &d, char byte, std::uint64_t column)
{
    char what[refusal_size];
    word_unexpected_byte(what, column, static_cast<unsigned char>(byte));
    refuse(d, what);
}

void refuse_lone_minus(Decoder &d)
{
    char what[refusal_size];
    word_lone_minus(what, d.now.number_column);
    refuse(d, what);
}

[[gnu::noinline]] void refuse_odd_count(Decoder &d)
{
    char what[refusal_size];
    word_odd_count(what, d.now.numbers, d.now.first);
    refuse_at(d, d.now.first_column, what);
}

// Gives the text held so far as a piece that more will follow.
bool give_piece(Decoder &d)
{
    if (d.on_piece != nullptr) {
        stop_if(d, d.on_piece(d.user, d.text, d.now.length, PRIMEPAIRS_PIECE_MORE));
    }
    d.now.given += d.now.length;
    d.now.length = 0;
    return d.status == PRIMEPAIRS_FEED_OK;
}

[[gnu::noinline]] bool make_room(Decoder &d)
{
    if (d.now.length == d.hold) {
        return give_piece(d);
    }
    // A bound of moderate size is allocated whole at once: its pages cost
    // nothing until written, where growing by copies would leave every
    // smaller copy's pages written too.
    const std::size_t doubled = d.capacity == 0 ? first_text_capacity : 2 * d.capacity;
    const std::size_t grown = d.hold <= whole_hold_limit ? d.hold : std::min(doubled, d.hold);
    auto *text = static_cast<char *>(std::realloc(d.text, grown));
    if (text == nullptr) {
        d.status = PRIMEPAIRS_FEED_NO_MEMORY;
        return false;
    }
    d.text = text;
    d.capacity = grown;
    return true;
}

namespace {

// The stream ended: a line without its LF is still a line.
void end_stream(Decoder &d)
{
    if (d.now.where == Where::between && d.now.column_base == 0) {
        return;
    }
    switch (d.now.where) {
    case Where::between:
    case Where::after_cr: // the last line may lack the LF of its CR LF too
        end_line(d, PRIMEPAIRS_PIECE_STREAM_END);
        return;
    case Where::after_minus:
        refuse_lone_minus(d);
        return;
    case Where::in_number:
        d.now.where = Where::between;
        take_number(d, d.now.negative, d.now.magnitude, d.now.number_column);
        if (d.now.where == Where::between && d.status == PRIMEPAIRS_FEED_OK) {
            end_line(d, PRIMEPAIRS_PIECE_STREAM_END);
        }
        return;
    case Where::skipping:
        return;
    }
}

// Back to the start of a stream, keeping the callbacks and a short text's memory.
void reset(Decoder &d)
{
    if (d.capacity > kept_text_capacity) {
        std::free(d.text);
        d.text = nullptr;
        d.capacity = 0;
    }
    d.status = PRIMEPAIRS_FEED_OK;
    d.line = 0;
    start_line(d, nullptr);
}

primepairs_decoder *new_decoder()
{
    // malloc and placement new, not operator new: C programs link this
    // library without the C++ runtime.
    void *memory = std::malloc(sizeof(primepairs_decoder));
    if (memory == nullptr) {
        return nullptr;
    }
    auto *decoder = new (memory) primepairs_decoder;
    const primepairs_detail::CpuPaths &paths = primepairs_detail::cpu_paths();
    decoder->take_pairs = paths.take_pairs;
    decoder->take_lines = paths.take_lines;
    reset(*decoder);
    return decoder;
}

} // namespace

} // namespace primepairs_detail::stream

using primepairs_detail::stream::end_stream;
using primepairs_detail::stream::new_decoder;
using primepairs_detail::stream::reset;
using primepairs_detail::stream::scan;

void primepairs_detail::set_decode_path(primepairs_decoder *decoder, InstructionSet set)
{
    const CpuPaths &paths = cpu_paths_for(set);
    decoder->take_pairs = paths.take_pairs;
    decoder->take_lines = paths.take_lines;
}

extern "C" {

primepairs_decoder *primepairs_decoder_new(primepairs_text_fn *on_text, primepairs_refusal_fn *on_refusal, void *user)
{
    primepairs_decoder *decoder = new_decoder();
    if (decoder != nullptr) {
        decoder->on_text = on_text;
        decoder->on_refusal = on_refusal;
        decoder->user = user;
    }
    return decoder;
}

primepairs_decoder *primepairs_decoder_new_pieces(primepairs_piece_fn *on_piece, primepairs_refusal_fn *on_refusal,
                                                  void *user, std::size_t hold)
{
    primepairs_decoder *decoder = new_decoder();
    if (decoder != nullptr) {
        decoder->on_piece = on_piece;
        decoder->on_refusal = on_refusal;
        decoder->user = user;
        decoder->hold = std::max<std::size_t>(hold, 1);
    }
    return decoder;
}

primepairs_feed_status primepairs_decoder_feed(primepairs_decoder *decoder, const void *data, std::size_t size)
{
    if (decoder->status == PRIMEPAIRS_FEED_OK && size > 0) {
        const auto *bytes = static_cast<const char *>(data);
        scan(*decoder, bytes, bytes + size);
    }
    return decoder->status;
}

primepairs_feed_status primepairs_decoder_finish(primepairs_decoder *decoder)
{
    if (decoder->status == PRIMEPAIRS_FEED_OK) {
        end_stream(*decoder);
    }
    const primepairs_feed_status status = decoder->status;
    reset(*decoder);
    return status;
}

void primepairs_decoder_reset(primepairs_decoder *decoder)
{
    reset(*decoder);
}

void primepairs_decoder_free(primepairs_decoder *decoder)
{
    if (decoder != nullptr) {
        std::free(decoder->text);
        decoder->~primepairs_decoder();
        std::free(decoder);
    }
}

} // extern "C"
