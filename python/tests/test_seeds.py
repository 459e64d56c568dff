"""find_seeds against primepairs-decode --when, and Random against glibc's
own rand()."""

from __future__ import annotations

import ctypes
import datetime
import re

import pytest

import primepairs

UTC = datetime.timezone.utc
DAY = int(datetime.datetime(2027, 1, 1, tzinfo=UTC).timestamp())


def when(programs, line: bytes, since: str, until: str) -> tuple[int, list[int]]:
    done = programs.run("primepairs-decode", "--when", f"--since={since}", f"--until={until}", input=line)
    found = re.match(rb"1: made (\d+) ((?:\d+ \S+ ?)*)\n", done.stdout)
    assert found, done.stdout
    return int(found.group(1)), [int(s) for s in found.group(2).split()[::2]]


@pytest.mark.parametrize("text", [b"Hi", b"a", b"\x00Hi", b"longer text"])
def test_find_seeds_finds_what_the_program_finds(programs, text: bytes) -> None:
    line = primepairs.encode(text + b"\n", seed=DAY + 777)
    found = primepairs.find_seeds(line, since=DAY, until=DAY + 86399)
    assert (found.count, found.seeds) == when(programs, line, f"@{DAY}", f"@{DAY + 86399}")
    assert DAY + 777 in found.seeds or found.count > 8


# The window is cut into a part a thread, the first parts a seed larger
# when it does not divide evenly; a window smaller than the threads too.
# The line is made by the seed just after the window: a part cut too long
# finds it.
@pytest.mark.parametrize("threads", [1, 2, 3, 7])
@pytest.mark.parametrize("width", [1, 2, 5, 4001])
def test_every_split_of_the_window_finds_the_same(programs, threads: int, width: int) -> None:
    since, until = DAY, DAY + width - 1
    line = primepairs.encode(b"a", seed=until + 1)
    found = primepairs.find_seeds(line, since=since, until=until, keep=1000, threads=threads)
    done = programs.run("primepairs-decode", "--when", f"--since=@{since}", f"--until=@{until}", input=line)
    if found.count == 0:
        assert b": none: " in done.stdout
    else:
        assert (found.count, found.seeds[:8]) == when(programs, line, f"@{since}", f"@{until}")
    assert found.seeds == sorted(set(found.seeds)) and all(since <= s <= until for s in found.seeds)
    assert len(found.seeds) == found.count


def test_the_window_takes_datetimes_dates_and_seconds_alike() -> None:
    line = primepairs.encode(b"Hi", seed=DAY + 5)
    day = datetime.date(2027, 1, 1)
    by_date = primepairs.find_seeds(line, since=day, until=day)
    by_datetime = primepairs.find_seeds(
        line, since=datetime.datetime(2027, 1, 1, 1, 0, tzinfo=datetime.timezone(datetime.timedelta(hours=1))),
        until=datetime.datetime(2027, 1, 1, 23, 59, 59, tzinfo=UTC))
    assert by_date == by_datetime == primepairs.find_seeds(line, since=DAY, until=DAY + 86399)
    assert by_date.dates[0] == datetime.datetime(2027, 1, 1, tzinfo=UTC) + datetime.timedelta(seconds=by_date.seeds[0] - DAY)


def test_keep_bounds_the_seeds_listed_not_the_count() -> None:
    line = primepairs.encode(b"Hi", seed=DAY)
    found = primepairs.find_seeds(line, since=DAY, until=DAY + 86399, keep=2)
    assert len(found.seeds) == 2 and found.count == primepairs.find_seeds(line, since=DAY, until=DAY + 86399).count
    assert primepairs.find_seeds(line, since=DAY, until=DAY + 86399, keep=0).seeds == []


@pytest.mark.parametrize("line", [b"", b"0 0 0 0 \n"])
def test_a_line_that_shows_no_draws_is_made_by_any_seed(line: bytes) -> None:
    found = primepairs.find_seeds(line, since=10, until=19, keep=3)
    assert found == primepairs.Seeds(10, [10, 11, 12], True)


def test_a_refused_line_raises() -> None:
    with pytest.raises(primepairs.RefusedLine):
        primepairs.find_seeds(b"72 144", since=0, until=10)


def test_random_draws_what_glibc_rand_draws() -> None:
    libc = ctypes.CDLL(None)
    for seed in (0, 1, 2, 12345, 2**31, 2**32 - 1):
        libc.srand(ctypes.c_uint(seed))
        glibc = [libc.rand() for _ in range(1000)]
        assert [primepairs.Random(seed).next() for _ in range(1)] == glibc[:1]
        assert list(zip(range(1000), primepairs.Random(seed)))[-1][1] == glibc[-1]
        assert primepairs.Random(seed, draws=500).next() == glibc[500]
    assert primepairs.Random(1, draws=2**64 - 1).next() in range(2**31)


def test_the_lines_are_drawn_from_the_generator() -> None:
    random = primepairs.Random(42)
    values = [int(v) for v in primepairs.encode(b"A", seed=42).split()]
    while True:
        first, second = random.next() % 10, random.next() % 10
        if first != second:
            break
    assert values == [65 * primepairs.PRIMES[first], 65 * primepairs.PRIMES[second]]
