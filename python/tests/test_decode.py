"""decode, decode_each and Decoder against primepairs-decode: its output,
and for each refused line its line number and reason."""

from __future__ import annotations

import concurrent.futures
import pickle

import numpy
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import primepairs

# Value text that is good, bad and in between: numbers of every kind,
# separators, CRs, LFs, a last line without LF.
fragments = st.sampled_from(
    [b"144 216 ", b"315 525 ", b"0 0 ", b"-46 -69 ", b"4 6", b"\n", b"\r\n", b"\t", b" ", b"72 144 ", b"3 ",
     b"-", b"a", b"\xc3\xa9", b"99999999999 ", b"-2147483649 ", b"2 0 ", b"-2 3 ", b"512 768 "]
)
value_texts = st.lists(fragments, max_size=30).map(b"".join)


def expected(programs, data: bytes, zero: bool = False) -> tuple[bytes, list[tuple[int, str]]]:
    return programs.decode(data, zero).stdout, programs.refusals(data, zero)


@settings(max_examples=150, deadline=None)
@given(data=value_texts, zero=st.booleans())
def test_decode_each_finds_what_the_program_finds(programs, data: bytes, zero: bool) -> None:
    text, refusals = primepairs.decode_each(data, zero=zero)
    assert (text, [(r.line, r.reason) for r in refusals]) == expected(programs, data, zero)


@settings(max_examples=150, deadline=None)
@given(data=value_texts)
def test_decode_gives_the_text_or_raises_for_the_first_refused_line(programs, data: bytes) -> None:
    text, refusals = expected(programs, data)
    if not refusals:
        assert primepairs.decode(data) == text
        return
    with pytest.raises(primepairs.RefusedLine) as raised:
        primepairs.decode(data)
    assert (raised.value.line, raised.value.reason) == refusals[0]


@settings(max_examples=150, deadline=None)
@given(data=value_texts, cuts=st.lists(st.integers(0, 400), max_size=8))
def test_a_decoder_gives_the_same_for_any_split(programs, data: bytes, cuts: list[int]) -> None:
    decoder = primepairs.Decoder()
    edges = [0, *sorted(min(c, len(data)) for c in cuts), len(data)]
    text = b"".join(decoder.decode(data[a:b]) for a, b in zip(edges, edges[1:])) + decoder.flush()
    assert text == primepairs.decode_each(data).text
    assert decoder.refusals == primepairs.decode_each(data).refusals


def test_a_decoder_one_byte_at_a_time_and_at_every_cut(programs) -> None:
    data = b"144 216 315 525 \n72 144 \n\r\n0 0 4 6\n2 3 \n-2 3\n-46 -69"
    whole = expected(programs, data)
    for cut in range(len(data) + 1):
        decoder = primepairs.Decoder()
        text = decoder.decode(data[:cut]) + decoder.decode(data[cut:]) + decoder.flush()
        assert (text, [(r.line, r.reason) for r in decoder.refusals]) == whole, cut
    decoder = primepairs.Decoder()
    text = b"".join(decoder.decode(data[i : i + 1]) for i in range(len(data))) + decoder.flush()
    assert (text, [(r.line, r.reason) for r in decoder.refusals]) == whole


def test_flush_starts_a_new_stream() -> None:
    decoder = primepairs.Decoder()
    assert decoder.decode(b"4 6\n72 144") == b"\x02\n"
    assert decoder.flush() == b""
    assert decoder.decode(b"abc\n") == b""
    assert [(r.line, r.column) for r in decoder.refusals] == [(2, 1), (1, 1)]


# Each kind of refusal, and the column it is at: the column a reason
# names, or the column of the number at fault.
@pytest.mark.parametrize(
    "data, line, column",
    [
        (b"4 6\n144 abc\n", 2, 5),
        (b"72 144 \n", 1, 1),
        (b"4 6  \t 72 144\n", 1, 8),
        (b"4 6 6 9 735\n", 1, 9),
        (b"4 6\n\n  -\n", 3, 3),
        (b"4 6 1 0\n", 1, 5),
        (b"2 -3\n", 1, 1),
        (b"4 6 99999999999\n", 1, 5),
        (b"4 6 512 768\n", 1, 5),
        (b"4 6\r\r\n", 1, 4),
    ],
)
def test_a_refused_line_says_where(programs, data: bytes, line: int, column: int) -> None:
    with pytest.raises(primepairs.RefusedLine) as raised:
        primepairs.decode(data)
    refusal = raised.value
    assert (refusal.line, refusal.column) == (line, column)
    assert isinstance(refusal, ValueError)
    assert programs.refusals(data)[0] == (refusal.line, refusal.reason)
    assert str(refusal) == f"line {line}: {refusal.reason}"
    assert pickle.loads(pickle.dumps(refusal)).column == column


def test_a_str_is_taken_when_ascii() -> None:
    assert primepairs.decode("144 216 315 525 \n") == b"Hi\n"
    assert primepairs.decode_each("144 216 \n\u00e9\n").refusals[0].line == 2


def test_a_str_past_ascii_is_refused_at_its_first_such_character() -> None:
    with pytest.raises(primepairs.RefusedLine) as raised:
        primepairs.decode("144 216\n4 6 \u00e9 \u20ac\n")
    assert (raised.value.line, raised.value.column) == (2, 5)
    assert "\u00e9" in raised.value.reason


def test_a_decoder_pickles_between_lines_and_within_one(programs) -> None:
    data = b"144 216 \n72 144\n315 525 \n4 6"
    for cut in range(len(data) + 1):
        decoder = primepairs.Decoder()
        first = decoder.decode(data[:cut])
        copy = pickle.loads(pickle.dumps(decoder))
        rest = copy.decode(data[cut:]) + copy.flush()
        assert first + rest == programs.decode(data).stdout
        assert [(r.line, r.reason) for r in copy.refusals] == programs.refusals(data)


def test_zero_ends_each_text_with_nul(programs) -> None:
    data = primepairs.encode(b"a\0b\0c", seed=1, zero=True)
    assert primepairs.decode(data, zero=True) == programs.decode(data, zero=True).stdout == b"a\0b\0c"


@pytest.mark.parametrize("make", [bytes, bytearray, memoryview, lambda b: numpy.frombuffer(b, dtype=numpy.uint8)])
def test_decode_reads_bytes_like_objects(make) -> None:
    assert primepairs.decode(make(b"144 216 315 525 \n")) == b"Hi\n"
    refused = primepairs.decode_each(make(b"4 6\n72 144 \n")).refusals
    assert [(r.line, r.column) for r in refused] == [(2, 1)]


def test_threads_decode_at_once_and_each_gets_its_own(programs) -> None:
    rng = numpy.random.default_rng(4)
    payloads = [rng.integers(0, 256, 400_000, dtype=numpy.uint8).tobytes() for _ in range(4)]
    encoded = [primepairs.encode(p, seed=i) for i, p in enumerate(payloads)]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        assert list(pool.map(primepairs.decode, encoded)) == payloads


def test_a_large_input_with_a_refused_line_far_in(programs) -> None:
    good = primepairs.encode(b"x" * 100_000 + b"\n", seed=2)
    data = good * 3 + b"4 6 72 144\n" + good
    text, refusals = primepairs.decode_each(data)
    assert text == programs.decode(data).stdout
    assert [(r.line, r.column, r.reason) for r in refusals] == [(4, 5, programs.refusals(data)[0][1])]
