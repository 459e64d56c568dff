"""python -m primepairs encode|decode|when: the programs' work, with their
options, from the package: encode as primepairs-encode, decode as
primepairs-decode, when as primepairs-decode --when."""

from __future__ import annotations

import argparse
import calendar
import datetime
import os
import re
import select
import sys
import time
from typing import BinaryIO, Iterator, Sequence

from . import Decoder, Encoder, RefusedLine, Seeds, __version__, _date_text, _Sweep

_CHUNK = 1 << 20


def _say(program: str, *parts: str) -> None:
    print(f"{program}: " + ": ".join(parts), file=sys.stderr)


def _inputs(program: str, names: Sequence[str]) -> Iterator[tuple[str, BinaryIO | None]]:
    """Each named input opened, "-" (or none) as standard input; None for
    one that cannot be opened, said."""
    for name in names or ["-"]:
        if name == "-":
            yield name, sys.stdin.buffer
            continue
        try:
            file = open(name, "rb")
        except OSError as error:
            _say(program, name, error.strerror or str(error))
            yield name, None
            continue
        with file:
            yield name, file


def _chunks(file: BinaryIO) -> Iterator[bytes]:
    while chunk := file.read(_CHUNK):
        yield chunk


def _encode(options: argparse.Namespace) -> int:
    program = "primepairs encode"
    status = 0
    encoder = Encoder(options.seed, options.zero_terminated)
    out = sys.stdout.buffer
    for _, file in _inputs(program, options.files):
        if file is None:
            status = 1
            continue
        for chunk in _chunks(file):
            out.write(encoder.encode(chunk))
    return status


def _decode(options: argparse.Namespace) -> int:
    program = "primepairs decode"
    status = 0
    out = sys.stdout.buffer
    for name, file in _inputs(program, options.files):
        if file is None:
            status = 1
            continue
        decoder = Decoder(options.zero_terminated)

        def said() -> None:
            for refusal in decoder.refusals:
                _say(program, f"{name}:{refusal.line}", refusal.reason)
            decoder.refusals.clear()

        for chunk in _chunks(file):
            text = decoder.decode(chunk)
            status = 1 if decoder.refusals else status
            # Each refusal is said after the texts of the lines before it:
            # on a terminal they then come in order.
            out.write(text)
            out.flush()
            said()
        text = decoder.flush()
        status = 1 if decoder.refusals else status
        out.write(text)
        out.flush()
        said()
    return status


class _UsageError(Exception):
    """A usage error, said as the programs say one, status 2."""


def _thread_count(text: str) -> int:
    if not (text.isascii() and text.isdigit() and int(text) <= 256):
        raise _UsageError(f"invalid number of threads: {_quoted(text)} (a number from 0 to 256)")
    return int(text)


_DAY = 86400
_DATE = re.compile(
    r"(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2}))?)?(?: ?(Z|UTC))?", re.ASCII
)


def _date(option: str, text: str, last: bool) -> int:
    """A --since or --until DATE: YYYY-MM-DD, then hh:mm or hh:mm:ss after a
    space or a T, and Z or UTC, all but the day optional (a day without a
    time taken whole); @SECONDS since 1970; or now, the clock's second."""
    if text == "now":
        return min(max(int(time.time()), 0), 0xFFFFFFFF)
    seconds: int | None = None
    if text.startswith("@"):
        if text[1:].isascii() and text[1:].isdigit():
            seconds = int(text[1:])
    elif found := _DATE.fullmatch(text):
        year, month, day, hour, minute, second = (int(g) if g else None for g in found.groups()[:6])
        assert year is not None and month is not None and day is not None
        if 1 <= month <= 12 and 1 <= day <= _days_in_month(year, month) and (hour is None or (hour <= 23 and minute is not None and minute <= 59 and (second or 0) <= 59)):
            start = _days_from_1970(year, month, day) * _DAY
            if hour is None:
                # The seeds' last day ends at their last second, as their
                # first starts at their first: taken whole, it is cut there.
                seconds = min(start + _DAY - 1, max(start, 0xFFFFFFFF)) if last else start
            else:
                seconds = start + hour * 3600 + (minute or 0) * 60 + (second or 0)
    if seconds is None:
        raise _UsageError(f"invalid date for {option}: {_quoted(text)}")
    if not 0 <= seconds <= 0xFFFFFFFF:
        raise _UsageError(
            f"date {_quoted(text)} of {option} is outside the seconds a seed names, "
            "1970-01-01 00:00:00 to 2106-02-07 06:28:15 UTC"
        )
    return seconds


def _days_in_month(year: int, month: int) -> int:
    return 29 if month == 2 and calendar.isleap(year) else (31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31)[month - 1]


def _days_from_1970(year: int, month: int, day: int) -> int:
    """Days from 1970-01-01 to a day of the proleptic Gregorian calendar
    (Howard Hinnant's algorithm), year 0 too."""
    year -= month <= 2
    era = year // 400
    of_era = year - era * 400
    of_year = (153 * (month - 3 if month > 2 else month + 9) + 2) // 5 + day - 1
    return era * 146097 + of_era * 365 + of_era // 4 - of_era // 100 + of_year - 719468


def _quoted(text: str) -> str:
    return "'" + text + "'"


def _listed(seeds: Seeds) -> str:
    return f"{seeds.count}" + "".join(f" {seed} {_date_text(seed)}" for seed in seeds.seeds)


def _answer(found: Seeds | RefusedLine, since: int, until: int) -> str:
    if isinstance(found, RefusedLine):
        return f"refused: {found.reason}"
    if found.interrupted:
        return f"interrupted {_listed(found)}"
    if found.any:
        return f"any: every seed makes {'a line of bytes 0 alone' if found.zeros else 'an empty line'}"
    said = [f"continues {_listed(found.continues)}"] if found.continues else []
    if found.count:
        said.append(f"made {_listed(found)}")
    return "; ".join(said) or f"none: no seed from {_date_text(since)} to {_date_text(until)} makes this line"


def _lines(file: BinaryIO) -> Iterator[tuple[bytes, bool] | None]:
    """(line, ended by LF) of each line of a file; a line longer than a
    chunk gathered in parts, joined once.  From an input that comes slowly
    (a pipe, a FIFO or a terminal: a log being written), None where the
    next read would wait: the lines so far are answered first."""
    pending: list[bytes] = []
    read = getattr(file, "read1", file.read)
    while chunk := read(_CHUNK):
        start = 0
        while (lf := chunk.find(b"\n", start)) >= 0:
            pending.append(chunk[start:lf])
            yield b"".join(pending), True
            pending.clear()
            start = lf + 1
        if start < len(chunk):
            pending.append(chunk[start:])
        if _would_wait(file):
            yield None
    if pending:
        yield b"".join(pending), False


def _would_wait(file: BinaryIO) -> bool:
    try:
        return not select.select([file], [], [], 0)[0]
    except (OSError, ValueError):  # no select for this file here
        return False


def _when(options: argparse.Namespace) -> int:
    program = "primepairs when"
    since = 0 if options.since is None else _date("--since", options.since, False)
    until = 0xFFFFFFFF if options.until is None else _date("--until", options.until, True)
    if since > until:
        raise _UsageError(f"the window ends before it starts: --since={options.since} is after --until={options.until}")
    threads = _thread_count(options.threads) if options.threads is not None else 0
    threads = threads or (len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1))
    status = 0
    many = len(options.files) > 1
    out = sys.stdout
    # The lines of all the files are searched together, in batches, each
    # file's chains its own.
    sweep = _Sweep(since, until, 8, threads)
    names: list[str] = []
    numbers: list[int] = []

    def answer() -> None:
        nonlocal status
        for file, found in sweep.answer():
            numbers[file] += 1
            status = 1 if isinstance(found, RefusedLine) else status
            said = _answer(found, since, until)
            out.write(f"{names[file]}:{numbers[file]}: {said}\n" if many else f"{numbers[file]}: {said}\n")
        # Each batch at once: the next one's search may take seconds.
        out.flush()
        if sweep.interrupt is not None:
            raise sweep.interrupt

    for name, file in _inputs(program, options.files):
        if file is None:
            status = 1
            continue
        sweep.start_file()
        names.append(name)
        numbers.append(0)
        for line in _lines(file):
            if line is None:
                answer()
            elif sweep.read(*line):
                answer()
        if sweep.number == 0:
            # Nothing to search is a fault here, as an empty file is no line.
            answer()
            _say(program, name, "no lines to search")
            status = 1
    answer()
    return status


def main(argv: Sequence[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="python -m primepairs", description=__doc__)
    parser.add_argument("--version", action="version", version=f"primepairs {__version__}")
    commands = parser.add_subparsers(dest="command", required=True)

    encode = commands.add_parser("encode", help="write each line of the FILEs as a value line")
    encode.add_argument("--seed", type=int, help="seed the generator with N (0 to 4294967295), not the clock's")
    encode.add_argument("-z", "--zero-terminated", action="store_true", help="input lines end with NUL")
    encode.add_argument("-T", "--threads", type=int, metavar="N", help="taken as the programs take it; one thread")
    encode.add_argument("files", nargs="*", metavar="FILE")

    decode = commands.add_parser("decode", help="read value lines and write each line's text")
    decode.add_argument("-z", "--zero-terminated", action="store_true", help="end each text with NUL")
    decode.add_argument("-T", "--threads", type=int, metavar="N", help="taken as the programs take it; one thread")
    decode.add_argument("files", nargs="*", metavar="FILE")

    when = commands.add_parser("when", help="the seconds and the seeds that make each line")
    when.add_argument("--since", metavar="DATE", help="search from DATE on: 2026-12-15, '2026-12-15 08:30', @SECONDS, now")
    when.add_argument("--until", metavar="DATE", help="search up to DATE; a day without a time is taken whole")
    when.add_argument("-z", "--zero-terminated", action="store_true", help="taken as the program takes it; no effect")
    when.add_argument("-T", "--threads", metavar="N", help="search on N threads (0: one a processor)")
    when.add_argument("files", nargs="*", metavar="FILE")

    options = parser.parse_args(argv)
    if options.command == "encode" and options.seed is not None and not 0 <= options.seed <= 0xFFFFFFFF:
        parser.error(f"invalid seed: {options.seed} (a number from 0 to 4294967295)")
    try:
        run = {"encode": _encode, "decode": _decode, "when": _when}[options.command]
        return run(options)
    except _UsageError as error:
        _say("primepairs " + options.command, str(error))
        print(f"Try '{parser.prog} {options.command} --help' for more information.", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        # Heard between the parts of a search, the lines searched answered
        # with what was found.
        _say("primepairs " + options.command, "interrupted")
        return 130
    except BrokenPipeError:
        return 1
    except OSError as error:
        _say("primepairs " + options.command, error.strerror or str(error))
        return 1


if __name__ == "__main__":
    sys.exit(main())
