"""python -m primepairs encode|decode|when: the programs' work, with their
options, from the package: encode as primepairs-encode, decode as
primepairs-decode, when as primepairs-decode --when."""

from __future__ import annotations

import argparse
import datetime
import sys
import time
from typing import BinaryIO, Iterator, Sequence

from . import Decoder, Encoder, RefusedLine, Seeds, __version__, _date_text, find_seeds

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


def _date(text: str, last: bool) -> int:
    """A --since or --until DATE: 2026-12-15 (a day taken whole),
    '2026-12-15 08:30:12' (UTC), @SECONDS or now."""
    if text == "now":
        return int(time.time())
    if text.startswith("@") and text[1:].isdigit():
        return int(text[1:])
    for form, whole_day in (("%Y-%m-%d", True), ("%Y-%m-%d %H:%M:%S", False), ("%Y-%m-%dT%H:%M:%S", False)):
        try:
            when = datetime.datetime.strptime(text.removesuffix("Z"), form)
        except ValueError:
            continue
        seconds = int(when.replace(tzinfo=datetime.timezone.utc).timestamp())
        return seconds + (86399 if whole_day and last else 0)
    raise argparse.ArgumentTypeError(f"invalid date: {text!r}")


def _answer(seeds: Seeds) -> str:
    listed = " ".join(f"{seed} {_date_text(seed)}" for seed in seeds.seeds)
    return f"made {seeds.count} {listed}"


def _when(options: argparse.Namespace) -> int:
    program = "primepairs when"
    status = 0
    since = 0 if options.since is None else options.since
    until = 0xFFFFFFFF if options.until is None else options.until
    many = len(options.files) > 1
    out = sys.stdout
    for name, file in _inputs(program, options.files):
        if file is None:
            status = 1
            continue
        lines = file.read().split(b"\n")
        if lines and lines[-1] == b"":
            lines.pop()
        for number, line in enumerate(lines, 1):
            where = f"{name}:{number}" if many else f"{number}"
            line = line.removesuffix(b"\r")
            try:
                found = find_seeds(line, since=since, until=until)
            except RefusedLine as refusal:
                out.write(f"{where}: refused: {refusal.reason}\n")
                status = 1
                continue
            if found.any:
                what = "an empty line" if not line.split() else "a line of bytes 0 alone"
                out.write(f"{where}: any: every seed makes {what}\n")
            elif found.count == 0:
                out.write(f"{where}: none: no seed from {_date_text(since)} to {_date_text(until)} makes this line\n")
            else:
                out.write(f"{where}: {_answer(found)}\n")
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
    when.add_argument("--since", metavar="DATE", type=lambda text: _date(text, False), help="search from DATE on: 2026-12-15, @SECONDS, now")
    when.add_argument("--until", metavar="DATE", type=lambda text: _date(text, True), help="search up to DATE; a day is taken whole")
    when.add_argument("files", nargs="*", metavar="FILE")

    options = parser.parse_args(argv)
    if options.command == "encode" and options.seed is not None and not 0 <= options.seed <= 0xFFFFFFFF:
        parser.error(f"invalid seed: {options.seed} (a number from 0 to 4294967295)")
    try:
        run = {"encode": _encode, "decode": _decode, "when": _when}[options.command]
        return run(options)
    except BrokenPipeError:
        return 1
    except OSError as error:
        _say("primepairs " + options.command, error.strerror or str(error))
        return 1


if __name__ == "__main__":
    sys.exit(main())
