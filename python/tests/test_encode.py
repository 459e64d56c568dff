"""encode and Encoder against primepairs-encode, byte for byte."""

from __future__ import annotations

import array
import mmap
import pickle

import numpy
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import primepairs

seeds = st.integers(0, 2**32 - 1)
# Lines, with their delimiters and bytes past ASCII, and a NUL now and then.
texts = st.binary(max_size=300) | st.lists(st.sampled_from([b"\n", b"\0", b"Hi", b"\xe9", b" "])).map(b"".join)


@settings(max_examples=60, deadline=None)
@given(data=texts, seed=seeds, zero=st.booleans())
def test_encode_writes_what_the_program_writes(programs, data: bytes, seed: int, zero: bool) -> None:
    assert primepairs.encode(data, seed=seed, zero=zero) == programs.encode(data, seed, zero)


@settings(max_examples=60, deadline=None)
@given(data=texts, seed=seeds, zero=st.booleans())
def test_encode_then_decode_gives_the_bytes_back(data: bytes, seed: int, zero: bool) -> None:
    encoded = primepairs.encode(data, seed=seed, zero=zero)
    assert primepairs.decode(encoded, zero=zero) == data


@settings(max_examples=80, deadline=None)
@given(data=st.binary(max_size=200), seed=seeds, cuts=st.lists(st.integers(0, 200)))
def test_an_encoder_gives_the_same_bytes_for_any_split(data: bytes, seed: int, cuts: list[int]) -> None:
    encoder = primepairs.Encoder(seed=seed)
    edges = [0, *sorted(min(c, len(data)) for c in cuts), len(data)]
    pieces = [encoder.encode(data[a:b]) for a, b in zip(edges, edges[1:])]
    assert b"".join(pieces) + encoder.flush() == primepairs.encode(data, seed=seed)


def test_an_encoder_one_byte_at_a_time(programs) -> None:
    data = b"one\ntwo\n\n\xff\x00three"
    encoder = primepairs.Encoder(seed=7)
    assert b"".join(encoder.encode(data[i : i + 1]) for i in range(len(data))) == programs.encode(data, 7)


def test_a_pickled_encoder_draws_on_where_it_was(programs) -> None:
    encoder = primepairs.Encoder(seed=99)
    first = encoder.encode(b"first line\nand half")
    copy = pickle.loads(pickle.dumps(encoder))
    rest = b" of the second\n"
    assert first + copy.encode(rest) == programs.encode(b"first line\nand half" + rest, 99)
    assert encoder.encode(rest) == primepairs.encode(b"first line\nand half" + rest, seed=99)[len(first) :]


# The encoder works in blocks of 65536 bytes, straight into the result
# while it has a block's most room left, through a scratch buffer after:
# sizes at a block's edges, and texts of the longest and the shortest
# fields, where the room left runs out at different places.
@pytest.mark.parametrize("size", [65535, 65536, 65537, 2 * 65536, 2 * 65536 + 1])
@pytest.mark.parametrize("fill", [b"\x80", b"\x01", b"\n", None])
def test_encode_at_the_edges_of_its_blocks(programs, size: int, fill: bytes | None) -> None:
    data = bytes(numpy.random.default_rng(size).integers(0, 256, size, dtype=numpy.uint8)) if fill is None else fill * size
    assert primepairs.encode(data, seed=size) == programs.encode(data, size)


def test_seed_zero_is_seed_one(programs) -> None:
    assert primepairs.encode(b"Hi", seed=0) == primepairs.encode(b"Hi", seed=1) == programs.encode(b"Hi", 0)


def test_with_no_seed_the_clock_seeds_and_the_line_decodes() -> None:
    assert primepairs.decode(primepairs.encode(b"Hi\n")) == b"Hi\n"


def buffers(data: bytes) -> list[object]:
    mapped = mmap.mmap(-1, len(data))
    mapped.write(data)
    return [
        data,
        bytearray(data),
        memoryview(data),
        memoryview(data)[:],
        numpy.frombuffer(data, dtype=numpy.uint8),
        numpy.frombuffer(data, dtype=numpy.uint32),
        array.array("B", data),
        mapped,
    ]


@pytest.mark.parametrize("index", range(8))
def test_encode_reads_every_bytes_like_object(programs, index: int) -> None:
    data = b"Hello\nthere\xff\x00!\n\x80"[:16]
    assert primepairs.encode(buffers(data)[index], seed=3) == programs.encode(data, 3)


def test_a_large_input_is_read_in_place_and_drawn_as_a_whole(programs) -> None:
    data = numpy.random.default_rng(1).integers(0, 256, 3_000_000, dtype=numpy.uint8)
    assert primepairs.encode(data, seed=5) == programs.encode(data.tobytes(), 5)
