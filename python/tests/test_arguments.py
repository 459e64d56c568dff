"""Wrong types raise TypeError and wrong values ValueError, each naming the
argument at fault."""

from __future__ import annotations

import datetime
from typing import Any, Callable

import numpy
import pytest

import primepairs

LINE = b"144 216 \n"
cases: list[tuple[Callable[[], Any], type[Exception], str]] = [
    (lambda: primepairs.encode("text"), TypeError, "data"),  # type: ignore[arg-type]
    (lambda: primepairs.encode(12), TypeError, "data"),  # type: ignore[arg-type]
    (lambda: primepairs.encode(numpy.zeros((4, 4), numpy.uint8)[:, 1]), TypeError, "data"),
    (lambda: primepairs.encode(b"", seed="1"), TypeError, "seed"),  # type: ignore[arg-type]
    (lambda: primepairs.encode(b"", seed=True), TypeError, "seed"),
    (lambda: primepairs.encode(b"", seed=-1), ValueError, "seed"),
    (lambda: primepairs.encode(b"", seed=2**32), ValueError, "seed"),
    (lambda: primepairs.encode(b"", zero=1), TypeError, "zero"),  # type: ignore[arg-type]
    (lambda: primepairs.Encoder(seed=2**32), ValueError, "seed"),
    (lambda: primepairs.Encoder(seed=1).encode(None), TypeError, "data"),  # type: ignore[arg-type]
    (lambda: primepairs.decode(None), TypeError, "data"),  # type: ignore[arg-type]
    (lambda: primepairs.decode(LINE, zero="yes"), TypeError, "zero"),  # type: ignore[arg-type]
    (lambda: primepairs.decode_each(3.5), TypeError, "data"),  # type: ignore[arg-type]
    (lambda: primepairs.Decoder().decode(7), TypeError, "data"),  # type: ignore[arg-type]
    (lambda: primepairs.find_seeds(LINE, since="2027-01-01"), TypeError, "since"),  # type: ignore[arg-type]
    (lambda: primepairs.find_seeds(LINE, until=1.5), TypeError, "until"),  # type: ignore[arg-type]
    (lambda: primepairs.find_seeds(LINE, since=-1), ValueError, "since"),
    (lambda: primepairs.find_seeds(LINE, until=2**32), ValueError, "until"),
    (lambda: primepairs.find_seeds(LINE, since=datetime.datetime(1969, 12, 31, tzinfo=datetime.timezone.utc)),
     ValueError, "since"),
    (lambda: primepairs.find_seeds(LINE, until=datetime.date(2106, 2, 8)), ValueError, "until"),
    (lambda: primepairs.find_seeds(LINE, since=datetime.datetime(2027, 1, 1)), ValueError, "since"),
    (lambda: primepairs.find_seeds(LINE, since=10, until=9), ValueError, "until"),
    (lambda: primepairs.find_seeds(LINE, keep="8"), TypeError, "keep"),  # type: ignore[arg-type]
    (lambda: primepairs.find_seeds(LINE, keep=-1), ValueError, "keep"),
    (lambda: primepairs.find_seeds(b"4 6\n4 6\n"), ValueError, "line"),
    (lambda: primepairs.find_seeds(None), TypeError, "line"),  # type: ignore[arg-type]
    (lambda: primepairs.Random("1"), TypeError, "seed"),  # type: ignore[arg-type]
    (lambda: primepairs.Random(2**32), ValueError, "seed"),
    (lambda: primepairs.Random(1, draws=-1), ValueError, "draws"),
    (lambda: primepairs.Random(1, draws=2**64), ValueError, "draws"),
    (lambda: primepairs.find_seeds(LINE, threads=0), ValueError, "threads"),
    (lambda: primepairs.find_seeds(LINE, threads=2.0), TypeError, "threads"),  # type: ignore[arg-type]
    (lambda: primepairs.open(b"/dev/null", "ab"), ValueError, "mode"),
    (lambda: primepairs.open(42), TypeError, "file"),  # type: ignore[arg-type]
]


@pytest.mark.parametrize("call, error, name", cases)
def test_a_bad_argument_is_named(call: Callable[[], Any], error: type[Exception], name: str) -> None:
    with pytest.raises(error) as raised:
        call()
    assert type(raised.value) is error
    assert str(raised.value).startswith(f"{name}: ")
