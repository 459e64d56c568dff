"""primepairs: each byte of a text as its value times two different primes.

A value line holds, for every byte of a text, two numbers: the byte's
signed value (-128 to 127) times two different primes of the table 2, 3,
5, 7, 11, 13, 17, 19, 23 and 29, drawn as glibc's rand() draws them after
srand(seed).  This package is the library the programs primepairs-encode
and primepairs-decode are built on, and writes and reads what they do,
byte for byte.

    encode(data, *, seed=None, zero=False) -> bytes
        Each line of data (bytes-like) as a value line, as
        primepairs-encode writes it; seed as --seed (the clock's seconds
        when None), zero as -z.
    decode(data, *, zero=False) -> bytes
        Each value line's text, as primepairs-decode writes it; the first
        refused line raises RefusedLine.
    decode_each(data, *, zero=False) -> Decoded
        The text of every good line and a RefusedLine for each other one,
        as sha256sum -c goes on past a bad line.
    Encoder, Decoder
        The same, a chunk at a time, as zlib.compressobj and
        decompressobj: any split gives the same bytes.
    open(file, mode="rb", *, seed=None, zero=False)
        A file object that decodes as it reads ("rb") or encodes as it
        writes ("wb"), like gzip.open.
    find_seeds(line, *, since=None, until=None, keep=8) -> Seeds
        The seeds, and so the seconds, that make a value line, as
        primepairs-decode --when finds them.
    find_seeds_each(data, *, since=None, until=None, keep=8)
        A Seeds (or a RefusedLine) for each line of data, as
        primepairs-decode --when answers them: a line that goes on from
        the seeds of the lines before gives those in continues.
    Random(seed)
        The generator: the values rand() returns after srand(seed).

The codec "primepairs" is registered on import, so codecs.encode(data,
"primepairs") and codecs.decode(line, "primepairs") work as "base64" does;
python -m primepairs encode|decode|when runs as the programs do.

A value line is no secret: its primes come from a generator seeded with
the clock, so a line shows the second it was made.
"""

from __future__ import annotations

import array as _array
import builtins
import codecs
import datetime as _datetime
import io
import os
import re
import time
from typing import IO, TYPE_CHECKING, Any, Iterable, Iterator, NamedTuple

from . import _primepairs

if TYPE_CHECKING:
    from _typeshed import ReadableBuffer as _BytesLike

try:
    from ._version import version as _built
except ImportError:  # the source tree, never built
    _built = "unknown"
__version__: str = _built

__all__ = [
    "PRIMES",
    "Decoded",
    "Decoder",
    "Encoder",
    "Random",
    "RefusedLine",
    "Seeds",
    "decode",
    "decode_each",
    "encode",
    "find_seeds",
    "find_seeds_each",
    "open",
]

#: The table of primes every value is a byte times one of.
PRIMES: tuple[int, ...] = _primepairs.primes()

_SEED_LIMIT = 0xFFFFFFFF


class RefusedLine(ValueError):
    """A value line that is no text's: its number, from 1, the column at
    fault, from 1, and the reason primepairs-decode gives, which its
    message "primepairs-decode: FILE:LINE: REASON" shows."""

    def __init__(self, line: int, column: int, reason: str) -> None:
        super().__init__(line, column, reason)
        self.line = line
        self.column = column
        self.reason = reason

    def __str__(self) -> str:
        return f"line {self.line}: {self.reason}"

    def __reduce__(self) -> tuple[Any, ...]:
        return (RefusedLine, (self.line, self.column, self.reason))

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, RefusedLine):
            return NotImplemented
        return (self.line, self.column, self.reason) == (other.line, other.column, other.reason)

    def __hash__(self) -> int:
        return hash((self.line, self.column, self.reason))


class Decoded(NamedTuple):
    """What decode_each found: the text of the good lines, each followed by
    its newline (NUL with zero) exactly when its value line had one, and a
    RefusedLine for each other line, in order."""

    text: bytes
    refusals: list[RefusedLine]


def _check_seed(seed: int | None) -> int:
    if seed is None:
        return int(time.time()) & _SEED_LIMIT
    if isinstance(seed, bool) or not isinstance(seed, int):
        raise TypeError(f"seed: an int is required, not {type(seed).__name__!r}")
    if not 0 <= seed <= _SEED_LIMIT:
        raise ValueError(f"seed: {seed} is out of range (a number from 0 to 4294967295)")
    return seed


def _check_flag(value: object, name: str) -> bool:
    if not isinstance(value, bool):
        raise TypeError(f"{name}: a bool is required, not {type(value).__name__!r}")
    return value


def _delimiter(zero: object) -> int:
    return 0 if _check_flag(zero, "zero") else 0x0A


# ---- Encoding ---------------------------------------------------------------


class Encoder:
    """Encodes a stream a chunk at a time, as zlib.compressobj compresses:
    the encodings of the chunks, joined, are the encoding of the whole,
    however it was split.  Draws go on from chunk to chunk as from one
    seed.  An Encoder pickles; the copy draws on from where it was.

    >>> e = Encoder(seed=1)
    >>> e.encode(b"H") + e.encode(b"i\\n") + e.flush() == encode(b"Hi\\n", seed=1)
    True
    """

    def __init__(self, seed: int | None = None, zero: bool = False) -> None:
        self.seed = _check_seed(seed)
        self.zero = zero
        self._encoder = _primepairs.Encoder(self.seed, _delimiter(zero))

    def encode(self, data: _BytesLike) -> bytes:
        """The value text of data, the bytes after those given before."""
        return self._encoder.encode(data)

    def flush(self) -> bytes:
        """What is left: nothing, since every byte is written as it comes;
        there for code written for zlib's objects."""
        return b""

    def __getstate__(self) -> tuple[int, bool, int]:
        seed, _, drawn = self._encoder.state()
        return (seed, self.zero, drawn)

    def __setstate__(self, state: tuple[int, bool, int]) -> None:
        self.seed, self.zero, drawn = state
        self._encoder = _primepairs.Encoder(self.seed, _delimiter(self.zero), drawn)


def encode(data: _BytesLike, *, seed: int | None = None, zero: bool = False) -> bytes:
    """Each line of data as a value line, as primepairs-encode writes it.

    data is any bytes-like object (bytes, bytearray, memoryview, a NumPy
    array, an mmap), read in place.  For each byte: its signed value times
    two different primes of the table, each number followed by a space; a
    value line ends with a newline exactly when its line did.  seed is as
    --seed, 0 to 2**32 - 1; by default the clock's seconds.  zero: lines
    end with NUL, not newline (as -z).
    """
    return _primepairs.Encoder(_check_seed(seed), _delimiter(zero)).encode(data)


# ---- Decoding ---------------------------------------------------------------

_COLUMN = re.compile(r"column (\d+): ")
_PAIR = re.compile(r"pair (\d+) ")
_ODD = re.compile(r"odd count of numbers \((\d+)\)")
_NUMBER = re.compile(rb"[^ \t\r\n]+")


def _column(line: bytes, reason: str) -> int:
    """The column a reason names, or the column of the number it names."""
    found = _COLUMN.match(reason)
    if found:
        return int(found.group(1))
    found = _PAIR.match(reason)
    number = 2 * int(found.group(1)) - 1 if found else 0
    found = _ODD.match(reason)
    if found:
        number = int(found.group(1))
    if number > 0:
        for index, token in enumerate(_NUMBER.finditer(line), 1):
            if index == number:
                return token.start() + 1
    return 1


def _refusals(data: Any, found: list[tuple[int, str]], base: int = 0) -> list[RefusedLine]:
    """RefusedLines for (line, reason) of data's lines, numbered from base + 1."""
    if not found:
        return []
    spans = _primepairs.line_spans(data, [line - base for line, _ in found])
    view = memoryview(data).cast("B")
    return [
        RefusedLine(line, _column(bytes(view[start:end]), reason), reason)
        for (line, reason), (start, end) in zip(found, spans)
    ]


def _ascii(data: Any) -> Any:
    """data as bytes if a str; a str with more than ASCII is refused."""
    if not isinstance(data, str):
        return data
    if data.isascii():
        return data.encode("ascii")
    at = next(i for i, c in enumerate(data) if ord(c) > 0x7F)
    start = data.rfind("\n", 0, at) + 1
    line = data.count("\n", 0, at) + 1
    column = at - start + 1
    raise RefusedLine(line, column, f"column {column}: non-ASCII character {data[at]!r}")


def decode(data: _BytesLike | str, *, zero: bool = False) -> bytes:
    """Each value line's text, as primepairs-decode writes it.

    data is bytes-like (read in place) or a str of ASCII.  A text is
    followed by a newline (NUL with zero, as -z) exactly when its value
    line ended with one.  The first line that is no text's raises
    RefusedLine, with its line, column and the program's reason.
    """
    terminator = _delimiter(zero)
    data = _ascii(data)
    decoder = _primepairs.Decoder(terminator)
    text, found, _, _ = decoder.feed(data, True)
    if not found:
        rest, found, _, _ = decoder.finish(True)
        text += rest
    if found:
        raise _refusals(data, found[:1])[0]
    return text


def decode_each(data: _BytesLike | str, *, zero: bool = False) -> Decoded:
    """The text of every good line, and a RefusedLine for every other one:
    decoding goes on past a refused line, as primepairs-decode does.  A str
    is taken as UTF-8, whose bytes past ASCII a value line never has."""
    terminator = _delimiter(zero)
    if isinstance(data, str):
        data = data.encode("utf-8", "surrogateescape")
    decoder = _primepairs.Decoder(terminator)
    text, found, _, _ = decoder.feed(data)
    rest, more, _, _ = decoder.finish()
    return Decoded(text + rest, _refusals(data, found + more))


class Decoder:
    """Decodes a stream of value lines a chunk at a time, as
    zlib.decompressobj decompresses: the texts of the chunks, joined, are
    the text of the whole, however it was split.  A line's text comes
    when its LF does; flush() ends the stream, judging a last line without
    LF.  Refused lines do not stop it: each is added to refusals, as a
    RefusedLine, and decoding goes on.  A Decoder pickles, and the copy
    goes on from the same place.

    >>> d = Decoder()
    >>> d.decode(b"144 216 ") + d.decode(b"315 525 \\n") + d.flush()
    b'Hi\\n'
    """

    def __init__(self, zero: bool = False) -> None:
        self.zero = zero
        self.refusals: list[RefusedLine] = []
        self._decoder = _primepairs.Decoder(_delimiter(zero))
        self._tail = b""  # the line in progress, for the column of a refusal
        self._ended = 0  # lines ended so far
        self._offset = 0  # lines ended before the C decoder's line 1

    def decode(self, data: _BytesLike | str) -> bytes:
        """The texts of the lines data ends."""
        raw: Any = _ascii(data)
        text, found, lines, _ = self._decoder.feed(raw)
        self._took(raw, found)
        self._ended += lines
        last = _primepairs.last_line_feed(raw)
        if last >= 0:
            self._tail = bytes(memoryview(raw).cast("B")[last + 1 :])
        else:
            self._tail += bytes(raw)
        return text

    def flush(self) -> bytes:
        """The text of a last line without its LF; then the decoder starts
        a new stream, its lines counted from 1 again."""
        text, found, _, _ = self._decoder.finish()
        self._took(b"", found)
        self._tail = b""
        self._ended = self._offset = 0
        return text

    def _took(self, data: Any, found: list[tuple[int, str]]) -> None:
        if found:
            numbered = [(line + self._offset, reason) for line, reason in found]
            self.refusals += _refusals(self._tail + bytes(data), numbered, self._ended)

    def __getstate__(self) -> tuple[bool, int, bytes, list[RefusedLine]]:
        return (self.zero, self._ended, self._tail, self.refusals)

    def __setstate__(self, state: tuple[bool, int, bytes, list[RefusedLine]]) -> None:
        self.zero, self._ended, self._tail, self.refusals = state
        self._offset = self._ended
        self._decoder = _primepairs.Decoder(_delimiter(self.zero))
        # The line in progress again: what it was refused for is said already.
        self._decoder.feed(self._tail)


# ---- Files ------------------------------------------------------------------

_CHUNK = 1 << 20


class PrimepairsFile(io.BufferedIOBase):
    """A file of value lines read as their texts ("rb") or texts written as
    value lines ("wb"); made by primepairs.open."""

    def __init__(self, file: Any, mode: str = "rb", *, seed: int | None = None, zero: bool = False) -> None:
        if mode not in ("rb", "wb", "r", "w"):
            raise ValueError(f"mode: {mode!r} is neither 'rb' nor 'wb'")
        self._writing = mode.startswith("w")
        if isinstance(file, (str, bytes, os.PathLike)):
            self._file: IO[bytes] = builtins.open(file, "wb" if self._writing else "rb")
            self._owned = True
        elif hasattr(file, "write" if self._writing else "read"):
            self._file = file
            self._owned = False
        else:
            raise TypeError(f"file: a path or a binary file object is required, not {type(file).__name__!r}")
        self._encoder = Encoder(seed, zero) if self._writing else None
        self._decoder = None if self._writing else Decoder(zero)
        self._buffer = b""
        self._ended = False

    def readable(self) -> bool:
        return not self._writing

    def writable(self) -> bool:
        return self._writing

    def _fill(self) -> None:
        assert self._decoder is not None
        while not self._buffer and not self._ended:
            chunk = self._file.read(_CHUNK)
            text = self._decoder.decode(chunk) if chunk else self._decoder.flush()
            self._ended = not chunk
            self._buffer += text
            if self._decoder.refusals:
                raise self._decoder.refusals.pop(0)

    def read(self, size: int | None = -1) -> bytes:
        """Up to size bytes of text; all that is left when size is negative."""
        if self._writing:
            raise io.UnsupportedOperation("read")
        if size is None or size < 0:
            parts = [self._buffer]
            self._buffer = b""
            while not self._ended:
                self._fill()
                parts.append(self._buffer)
                self._buffer = b""
            return b"".join(parts)
        self._fill()
        text, self._buffer = self._buffer[:size], self._buffer[size:]
        return text

    def read1(self, size: int = -1) -> bytes:
        self._fill()
        if size < 0:
            size = len(self._buffer)
        text, self._buffer = self._buffer[:size], self._buffer[size:]
        return text

    def readinto(self, buffer: Any) -> int:
        view = memoryview(buffer).cast("B")
        text = self.read(len(view))
        view[: len(text)] = text
        return len(text)

    def write(self, data: Any) -> int:
        """Encodes data and writes its value text; returns len(data)."""
        if self._encoder is None:
            raise io.UnsupportedOperation("write")
        self._file.write(self._encoder.encode(data))
        return memoryview(data).nbytes

    def close(self) -> None:
        if self.closed:
            return
        try:
            if self._owned:
                self._file.close()
            elif self._writing:
                self._file.flush()
        finally:
            super().close()


def open(file: Any, mode: str = "rb", *, seed: int | None = None, zero: bool = False) -> PrimepairsFile:
    """A file object over file (a path or a binary file object) that
    decodes value lines as it reads ("rb") or encodes as it writes ("wb"),
    as gzip.open compresses; for with and shutil.copyfileobj.  A refused
    line raises RefusedLine from read."""
    return PrimepairsFile(file, mode, seed=seed, zero=zero)


# ---- Seeds ------------------------------------------------------------------

_FIRST_DATE = _datetime.datetime(1970, 1, 1, tzinfo=_datetime.timezone.utc)


def _date_text(seconds: int) -> str:
    return (_FIRST_DATE + _datetime.timedelta(seconds=seconds)).strftime("%Y-%m-%dT%H:%M:%SZ")


class Seeds:
    """The seeds in the window that make a line: how many (count), and the
    first keep of them in increasing order (seeds); every seed of the
    window when the line shows none (empty, or bytes 0 alone, zeros), with
    any true.  For a line of find_seeds_each, continues is the seeds that
    made the lines before it, of which it is the next, as the lines of a
    file of primepairs-encode are (count the sum of each chain's), or None;
    count and seeds are then still those that make it afresh, as a line
    of a few bytes may be made by chance.  interrupted: a Ctrl-C stopped
    the search, and count and seeds are what it had found."""

    __slots__ = ("count", "seeds", "any", "zeros", "continues", "interrupted")

    def __init__(self, count: int, seeds: list[int], any: bool = False, zeros: bool = False,
                 continues: Seeds | None = None, interrupted: bool = False) -> None:
        self.count = count
        self.seeds = seeds
        self.any = any
        self.zeros = zeros
        self.continues = continues
        self.interrupted = interrupted

    @property
    def dates(self) -> list[_datetime.datetime]:
        """Each seed as the second it stands for, in UTC."""
        return [_FIRST_DATE + _datetime.timedelta(seconds=s) for s in self.seeds]

    def _key(self) -> tuple[Any, ...]:
        return (self.count, tuple(self.seeds), self.any, self.zeros, self.continues, self.interrupted)

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Seeds):
            return NotImplemented
        return self._key() == other._key()

    def __hash__(self) -> int:
        return hash(self._key())

    def __repr__(self) -> str:
        more = (", zeros=True" if self.zeros else "") + (f", continues={self.continues!r}" if self.continues else "")
        more += ", interrupted=True" if self.interrupted else ""
        return f"Seeds(count={self.count}, seeds={self.seeds}, any={self.any}{more})"


def _seconds(when: object, name: str, last: bool) -> int:
    if when is None:
        return _SEED_LIMIT if last else 0
    if isinstance(when, _datetime.datetime):
        if when.tzinfo is None or when.utcoffset() is None:
            raise ValueError(f"{name}: a datetime with a time zone is required (UTC), not a naive one")
        seconds = int((when - _FIRST_DATE) // _datetime.timedelta(seconds=1))
    elif isinstance(when, _datetime.date):
        # A day is taken whole.
        day = _datetime.datetime(when.year, when.month, when.day, tzinfo=_datetime.timezone.utc)
        seconds = int((day - _FIRST_DATE).total_seconds()) + (86399 if last else 0)
    elif isinstance(when, int) and not isinstance(when, bool):
        seconds = when
    else:
        raise TypeError(f"{name}: a datetime, a date or an int of seconds is required, not {type(when).__name__!r}")
    if not 0 <= seconds <= _SEED_LIMIT:
        raise ValueError(
            f"{name}: {seconds} is outside the seeds' window, "
            f"{_date_text(0)} to {_date_text(_SEED_LIMIT)} (0 to 4294967295 seconds)"
        )
    return seconds


def find_seeds(
    line: _BytesLike | str,
    *,
    since: _datetime.datetime | _datetime.date | int | None = None,
    until: _datetime.datetime | _datetime.date | int | None = None,
    keep: int = 8,
    threads: int | None = None,
) -> Seeds:
    """The seeds from since to until, both included, that make the value
    line, as primepairs-decode --when searches: since and until are aware
    datetimes, dates (taken whole) or seconds since 1970 UTC; by default all
    of 1970 to 2106.  The search runs on threads threads, by default one a
    processor, without the GIL; a Ctrl-C stops it between its parts of the
    window, raising KeyboardInterrupt.  A refused line raises RefusedLine."""
    first, last, keep = _window(since, until, keep)
    data = _ascii(line)
    try:
        raw = bytes(memoryview(data).cast("B"))
    except TypeError:
        raise TypeError(f"line: a bytes-like object or a str is required, not {type(line).__name__!r}") from None
    raw = raw.removesuffix(b"\n")
    if b"\n" in raw:
        raise ValueError("line: one value line is required, not several")
    decode(raw)
    values = [int(token) for token in raw.split()]
    array = _array.array("i", values).tobytes()
    found, error = _primepairs.find_seeds_lines([array], first, last, keep, _threads(threads))
    if error is not None:
        raise error
    status, count, seeds = found[0]
    if status == _primepairs.SEARCH_ANY_SEED:
        return _any_seed(first, last, keep, any(values))
    return Seeds(count, seeds)


def _threads(threads: int | None) -> int:
    if threads is None:
        return len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)
    if isinstance(threads, bool) or not isinstance(threads, int):
        raise TypeError(f"threads: an int is required, not {type(threads).__name__!r}")
    if not 1 <= threads <= 1024:
        raise ValueError(f"threads: {threads} is out of range (1 to 1024)")
    return threads


def _any_seed(first: int, last: int, keep: int, zeros: bool) -> Seeds:
    return Seeds(last - first + 1, list(range(first, min(last, first + keep - 1) + 1)), True, zeros=zeros)


def _window(since: object, until: object, keep: object) -> tuple[int, int, int]:
    first = _seconds(since, "since", False)
    last = _seconds(until, "until", True)
    if first > last:
        raise ValueError(f"until: {_date_text(last)} is before since, {_date_text(first)}")
    if isinstance(keep, bool) or not isinstance(keep, int):
        raise TypeError(f"keep: an int is required, not {type(keep).__name__!r}")
    if keep < 0:
        raise ValueError(f"keep: {keep} is negative")
    return first, last, keep


# The seeds whose generators follow a file's lines, to tell the lines that
# continue them; a chain of more is searched again joined with the lines
# after it, as one line.
_FOLLOWED = 64
# The lines before a line that a chain of too many seeds to follow may
# span, as many at most: lines of bytes 0 alone, and lines whose pairs are
# few enough that the window may hold more than a quarter of _FOLLOWED
# seeds that make them.
_JOINED = 8
# A batch of lines searched in one pass over the window: as many lines,
# or values, at most.
_BATCH_LINES = 8192
_BATCH_VALUES = 4 << 20


class _Line(NamedTuple):
    file: int
    values: bytes  # int32 in native order
    text: bytes
    shown: int  # its pairs that show primes: bytes other than 0
    refused: RefusedLine | None


class _Chain:
    """The seeds that make the lines of a file from one of them (start) on,
    each after the one before from the same generator: a run of
    primepairs-encode.  Up to _FOLLOWED seeds are followed, each by its
    generator; more, or every seed (a run that starts with bytes 0 alone),
    are kept as the lines' bytes, and told by the search of the lines
    joined."""

    def __init__(self, start: int, count: int, seeds: list[int], text: bytes, every_seed: bool = False) -> None:
        self.start = start
        self.count = count
        self.seeds = seeds
        self.text = b""
        self.follower: _primepairs.Chain | None = None
        if count > _FOLLOWED or every_seed:
            self.text = text
        else:
            self.follower = _primepairs.Chain(seeds, text)


class _Sweep:
    """The lines of files, read into batches that are each searched in one
    pass over the window and answered in order, as primepairs-decode
    --when answers them: the seeds that make a line afresh, and the chains
    of the lines before it in its file that it continues."""

    def __init__(self, first: int, last: int, keep: int, threads: int) -> None:
        self.first, self.last, self.keep, self.threads = first, last, keep, threads
        self.chains: list[_Chain] = []
        self.batch: list[_Line] = []
        self.batch_start = 0  # the place of the batch's first line among all read
        self.batch_values = 0
        self.tail: list[_Line] = []  # the last lines answered, for the chains' searches
        self.decoder = _primepairs.Decoder()
        self.interrupt: BaseException | None = None  # what stopped the last search
        self.file = -1  # the file being read, from 0
        self.number = 0  # its lines read
        self.chain_file = -1  # the file whose chains are kept

    def start_file(self) -> None:
        self.file += 1
        self.number = 0
        self.decoder.reset()

    def read(self, line: bytes, ended: bool) -> bool:
        """Reads a line (ended by LF or not) into the batch; True when the
        batch is full."""
        self.number += 1
        if ended:
            text, found, _, _ = self.decoder.feed(line + b"\n")
            text = text[:-1]
        else:
            text, found, _, _ = self.decoder.feed(line)
            rest, more, _, _ = self.decoder.finish()
            text, found = text + rest, found + more
        if found:
            refusal = _refusals(line, [(self.number, found[0][1])], self.number - 1)[0]
            self.batch.append(_Line(self.file, b"", b"", 0, refusal))
        else:
            values = _array.array("i", [int(token) for token in line.split()]).tobytes()
            self.batch.append(_Line(self.file, values, text, len(text) - text.count(0), None))
            self.batch_values += len(values) // 4
        return len(self.batch) >= _BATCH_LINES or self.batch_values >= _BATCH_VALUES

    def _before(self, place: int) -> list[_Line]:
        """The lines before the one at place, nearest first, as far as a
        chain of too many seeds to follow may span them, in its file."""
        before: list[_Line] = []
        file = self.batch[place - self.batch_start].file
        made_by = float(self.last - self.first + 1)  # the seeds expected to make the lines so far
        p = place
        while p > 0 and len(before) < _JOINED:
            p -= 1
            if p >= self.batch_start:
                line = self.batch[p - self.batch_start]
            elif self.batch_start - p <= len(self.tail):
                line = self.tail[len(self.tail) - (self.batch_start - p)]
            else:
                break
            if line.refused is not None or line.file != file:
                break
            for _ in range(line.shown):
                if made_by * 4 <= _FOLLOWED:
                    break
                made_by /= 90
            # A chain that starts with lines of bytes 0 alone is of every
            # seed, which no window holds few enough of to follow.
            if line.shown != 0 and made_by * 4 <= _FOLLOWED:
                break
            before.append(line)
        return before

    def answer(self) -> list[tuple[int, Seeds | RefusedLine]]:
        """Searches the batch's lines in one pass, each good line alone and
        joined with the lines before it that a chain may span, and answers
        them in order, each with its file.  A KeyboardInterrupt that stops the search is raised
        by the next call, the lines of this one answered with what was
        found."""
        wanted: dict[tuple[int, int], int] = {}  # (first place, last) -> its search
        searches: list[bytes] = []
        for i, line in enumerate(self.batch):
            if line.refused is not None or line.shown == 0:
                continue
            place = start = self.batch_start + i
            wanted[place, place] = len(searches)
            searches.append(joined := line.values)
            for before in self._before(place):
                joined = before.values + joined
                start -= 1
                wanted[start, place] = len(searches)
                searches.append(joined)
        found: list[tuple[int, int, list[int]]] = []
        error: BaseException | None = None
        if searches:
            found, error = _primepairs.find_seeds_lines(
                searches, self.first, self.last, max(self.keep, _FOLLOWED), self.threads
            )
        answers: list[tuple[int, Seeds | RefusedLine]] = []
        for i, line in enumerate(self.batch):
            place = self.batch_start + i
            if line.file != self.chain_file:
                self.chains.clear()
                self.chain_file = line.file
            if line.refused is not None:
                self.chains.clear()
                answers.append((line.file, line.refused))
            elif line.shown == 0:
                self._over_zeros(line, place)
                answers.append((line.file, _any_seed(self.first, self.last, self.keep, bool(line.values))))
            else:
                _, count, seeds = found[wanted[place, place]]
                if error is not None:
                    answers.append((line.file, Seeds(count, seeds[: self.keep], interrupted=True)))
                    continue
                continues = self._follow(line, place, wanted, found)
                if count:
                    self.chains.append(_Chain(place, count, seeds, line.text))
                answers.append((line.file, Seeds(count, seeds[: self.keep], continues=continues)))
        self.tail = (self.tail + self.batch)[-_JOINED:]
        self.batch_start += len(self.batch)
        self.batch = []
        self.batch_values = 0
        self.interrupt = error
        return answers

    def _over_zeros(self, line: _Line, place: int) -> None:
        """Carries each chain over a line of bytes 0 alone, which draws all
        the same; where no chain goes on, every seed starts one here (a run
        that began with bytes 0), which the next lines tell apart."""
        for chain in self.chains:
            if chain.follower is None:
                chain.text += line.text
            else:
                chain.follower.skip(line.text)
        if not self.chains:
            self.chains.append(_Chain(place, 0, [], line.text, every_seed=True))

    def _follow(self, line: _Line, place: int, wanted: dict[tuple[int, int], int],
                found: list[tuple[int, int, list[int]]]) -> Seeds | None:
        """The chains that go on through a good line, and the seeds of them
        it continues."""
        kept: list[_Chain] = []
        count = 0
        seeds: set[int] = set()
        for chain in self.chains:
            if chain.follower is None:
                # Too many to follow: the search of the lines joined tells.
                search = wanted.get((chain.start, place))
                if search is None or found[search][1] == 0:
                    continue
                _, joined_count, joined_seeds = found[search]
                chain = _Chain(chain.start, joined_count, joined_seeds, chain.text + line.text)
            elif chain.follower.follow(line.values, line.text):
                chain.seeds = chain.follower.seeds()
                chain.count = len(chain.seeds)
            else:
                continue
            count += chain.count
            seeds.update(chain.seeds)
            kept.append(chain)
        self.chains = kept
        return Seeds(count, sorted(seeds)[: self.keep]) if count else None


def _answers_of_lines(
    lines: Iterable[tuple[bytes, bool]], first: int, last: int, keep: int, threads: int
) -> Iterator[Seeds | RefusedLine]:
    """The answer of each (line, ended by LF) of a file, a batch at a time."""
    sweep = _Sweep(first, last, keep, threads)
    sweep.start_file()
    for line in lines:
        if sweep.read(*line):
            yield from (answer for _, answer in sweep.answer())
            if sweep.interrupt is not None:
                raise sweep.interrupt
    if sweep.batch:
        yield from (answer for _, answer in sweep.answer())
        if sweep.interrupt is not None:
            raise sweep.interrupt


def find_seeds_each(
    data: _BytesLike | str,
    *,
    since: _datetime.datetime | _datetime.date | int | None = None,
    until: _datetime.datetime | _datetime.date | int | None = None,
    keep: int = 8,
    threads: int | None = None,
) -> Iterator[Seeds | RefusedLine]:
    """For each value line of data, in order, what primepairs-decode --when
    answers: a Seeds, or a RefusedLine for a line that is no value line
    (decoding goes on past it).  A line that goes on with the draws of the
    seeds that made the lines before it, as the lines of a file of
    primepairs-encode do, gives those seeds in continues, beside the seeds
    that make it afresh.  A line of bytes 0 alone draws all the same, so
    the next may still continue the ones before, or start a run with it.

    The lines are searched in batches of up to 8192, each in one pass over
    the window whatever its lines (so a log of separate runs costs little
    more than one line), as the iterator is drawn from.  A Ctrl-C stops
    the search between its parts of the window: the batch's lines come
    with what was found (interrupted true), then KeyboardInterrupt is
    raised.  since, until, keep and threads are as for find_seeds; the
    window is checked at once."""
    first, last, keep = _window(since, until, keep)
    threads = _threads(threads)
    raw: Any = _ascii(data)
    try:
        view = memoryview(raw).cast("B")
    except TypeError:
        raise TypeError(f"data: a bytes-like object or a str is required, not {type(data).__name__!r}") from None
    lines = bytes(view).split(b"\n")
    last_line = lines.pop()
    pairs = [(line, True) for line in lines] + ([(last_line, False)] if last_line else [])
    return _answers_of_lines(pairs, first, last, keep, threads)


# ---- The generator ----------------------------------------------------------


class Random:
    """The generator the lines are drawn from: the values glibc's rand()
    returns after srand(seed), on every platform, with no global state.
    Seed 0 is taken as 1, as glibc takes it.  draws moves it on past that
    many values, at once.

    >>> r = Random(1)
    >>> [r.next() for _ in range(3)]
    [1804289383, 846930886, 1681692777]
    """

    def __init__(self, seed: int, draws: int = 0) -> None:
        self.seed = _check_seed(seed)
        if isinstance(draws, bool) or not isinstance(draws, int):
            raise TypeError(f"draws: an int is required, not {type(draws).__name__!r}")
        if not 0 <= draws < 1 << 64:
            raise ValueError(f"draws: {draws} is out of range (0 to 2**64 - 1)")
        self._random = _primepairs.Random(self.seed, draws)

    def next(self) -> int:
        """The next value, 0 to 2147483647."""
        return self._random.next()

    def __iter__(self) -> Iterator[int]:
        return self

    def __next__(self) -> int:
        return self._random.next()


# ---- codecs -----------------------------------------------------------------


class _IncrementalEncoder(codecs.IncrementalEncoder):
    def __init__(self, errors: str = "strict") -> None:
        super().__init__(errors)
        self._encoder = Encoder()

    def encode(self, input: Any, final: bool = False) -> bytes:
        return self._encoder.encode(input)

    def reset(self) -> None:
        self._encoder = Encoder()


class _IncrementalDecoder(codecs.IncrementalDecoder):
    def __init__(self, errors: str = "strict") -> None:
        super().__init__(errors)
        self._decoder = Decoder()

    def decode(self, input: Any, final: bool = False) -> bytes:  # type: ignore[override]
        text = self._decoder.decode(input)
        if final:
            text += self._decoder.flush()
        if self._decoder.refusals:
            raise self._decoder.refusals.pop(0)
        return text

    def reset(self) -> None:
        self._decoder = Decoder()


def _codec_encode(input: Any, errors: str = "strict") -> tuple[bytes, int]:
    return encode(input), memoryview(input).nbytes


def _codec_decode(input: Any, errors: str = "strict") -> tuple[bytes, int]:
    return decode(input), len(input) if isinstance(input, str) else memoryview(input).nbytes


def _search(name: str) -> codecs.CodecInfo | None:
    if name.replace("-", "_") != "primepairs":
        return None
    return codecs.CodecInfo(
        name="primepairs",
        encode=_codec_encode,
        decode=_codec_decode,  # type: ignore[arg-type]
        incrementalencoder=_IncrementalEncoder,
        incrementaldecoder=_IncrementalDecoder,
        _is_text_encoding=False,
    )


codecs.register(_search)
