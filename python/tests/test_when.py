"""python -m primepairs when against primepairs-decode --when, the judge:
the same answers line for line, the same messages and the same status, on
files whose lines go on from the seeds of the lines before them."""

from __future__ import annotations

import _thread
import builtins
import os
import random
import re
import select
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest

import primepairs
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

DAY = 1798761600  # 2027-01-01T00:00:00Z
WINDOW = [f"--since=@{DAY}", f"--until=@{DAY + 86399}"]


def module(*args: str, input: bytes = b"") -> subprocess.CompletedProcess[bytes]:
    return subprocess.run([sys.executable, "-m", "primepairs", *args], input=input, capture_output=True, check=False)


def same_as_the_program(programs, args: list[str], input: bytes = b"") -> bytes:
    """Runs both on the same files and options; returns the answers."""
    ours = module("when", *args, input=input)
    theirs = programs.run("primepairs-decode", "--when", *args, input=input)
    assert ours.stdout.decode() == theirs.stdout.decode()
    assert ours.returncode == theirs.returncode
    said = ours.stderr.replace(b"primepairs when:", b"primepairs-decode:").splitlines()
    judged = theirs.stderr.splitlines()
    # The hint after a usage error names each its own program.
    assert [m for m in said if not m.startswith(b"Try ")] == [m for m in judged if not m.startswith(b"Try ")]
    assert len(said) == len(judged)
    return theirs.stdout


def encoded(programs, text: bytes, seed: int) -> bytes:
    return programs.encode(text, seed)


# Each case: what makes the file, and the words (patterns) its answers must hold, so
# that a case which stops reaching its path is seen.
def cases(programs) -> dict[str, tuple[bytes, list[bytes]]]:
    return {
        # One run: the lines after the first continue it, through a NUL line
        # and an empty one, its seed alone (a line of six bytes or more).
        "one run": (encoded(programs, b"first line\n\0\0\nA\n\nsecond line\nB", DAY + 7),
                    [b"1: made 1 ", b"2: any: ", b"3: continues 1 ", b"4: any: every seed makes an empty line",
                     b"5: continues 1 ", b"6: continues 1 "]),
        # A line of one byte is made by some 955 seeds of a day: more than
        # are followed, so the line after it is searched with it whole (its
        # seed late in the day, past the first seeds found); a line of
        # another run after them is searched afresh.
        "many seeds": (encoded(programs, b"a\nbc\nlonger line\n", DAY + 80000)
                       + encoded(programs, b"another run\n", DAY + 50000),
                       [rb"1: made \d{3,} ", b"2: continues ", b"3: continues 1 1798841600 ",
                        b"4: made 1 1798811600 "]),
        "many seeds, then another run": (encoded(programs, b"a\n", DAY + 80000)
                                         + encoded(programs, b"another run\n", DAY + 50000),
                                         [rb"1: made \d{3,} ", b"2: made 1 1798811600 "]),
        # Two bytes, some ten seeds, each followed, the next line keeping one.
        "few seeds": (encoded(programs, b"ab\nmore text\n", DAY + 600), [b"2: continues 1 "]),
        # Separate runs: the second run's first line starts afresh.
        "separate runs": (encoded(programs, b"from the first run\n", DAY + 1000)
                          + encoded(programs, b"from the second\nand on\n", DAY + 2000),
                          [b"1: made 1 1798762600 ", b"2: made 1 1798763600 ", b"3: continues 1 1798763600 "]),
        # A refused line ends the chain; the line after it is searched afresh.
        "refused": (encoded(programs, b"before it\n", DAY + 5) + b"72 144\nabc\n"
                    + encoded(programs, b"after it\n", DAY + 6),
                    [rb"2: refused: pair 1 \(72 144\)", b"3: refused: column 1: ", b"4: made 1 1798761606 "]),
        # A refused line between two of one run: the one after it is not
        # taken as the run going on, though its draws are the run's next.
        "refused within a run": (b"\n72 144\n".join(encoded(programs, b"one line\nthe next\n", DAY + 12).split(b"\n", 1)),
                                 [b"1: made 1 ", b"2: refused: ", b"3: none: "]),
        # A NUL line first starts a chain of every seed: the line after it
        # continues it, searched joined with it (no seed makes it afresh).
        "NUL first": (encoded(programs, b"\0\nHello there\n", DAY + 9),
                      [b"1: any: ", b"2: continues 1 1798761609 [^;]*$"]),
        # Windows' line ends, and a last line without one.
        "CR LF": (encoded(programs, b"carriage\nreturns\nend", DAY + 11).replace(b"\n", b"\r\n"),
                  [b"1: made 1 ", b"2: continues 1 ", b"3: continues 1 "]),
        # A line of another run that the run before goes on with by chance,
        # made afresh by its own seed too; the lines after it go on from both.
        "continues by chance": (encoded(programs, b"a\n", DAY + 1000)
                                + encoded(programs, b"b\ncd\nlonger line\n", DAY + 50000),
                                [b"^2: continues [0-9]+ .*; made [0-9]+ ", b"^3: continues 1 1798811600 .*; made ",
                                 b"^4: continues 1 1798811600 [^;]*$"]),
        # NUL lines first, then the run's text: searched joined with as many
        # as eight of them; a ninth is past the reach of the search.
        "NUL lines first": (encoded(programs, b"\0\n\0\0\n\n\0\n\0\n\0\n\0\n\0\ntext after\n", DAY + 14),
                            [b"^9: continues 1 1798761614 [^;]*$"]),
        "too many NUL lines first": (encoded(programs, b"\0\n" * 9 + b"text after\n", DAY + 14), [b"^10: none: "]),
        # A chain of too many seeds to follow, through lines of bytes 0, up
        # to the reach of the search of the lines joined, and past it.
        "many seeds through NUL lines": (encoded(programs, b"a\n" + b"\0\n" * 7 + b"more text\nand on\n", DAY + 80000),
                                         [b"^9: continues 1 1798841600 [^;]*$", b"^10: continues 1 1798841600 "]),
        "many seeds past the reach": (encoded(programs, b"a\n" + b"\0\n" * 8 + b"more text\n", DAY + 80000),
                                      [b"^10: none: "]),
        "blank lines only": (b"\n\n0 0 \n", [b"1: any: ", b"3: any: "]),
    }


CASES = ["one run", "many seeds", "many seeds, then another run", "refused within a run", "few seeds", "separate runs", "refused", "NUL first", "CR LF", "continues by chance",
         "NUL lines first", "too many NUL lines first", "many seeds through NUL lines", "many seeds past the reach",
         "blank lines only"]


@pytest.mark.parametrize("case", CASES)
def test_each_line_is_answered_as_the_program_answers_it(programs, tmp_path: Path, case: str) -> None:
    data, words = cases(programs)[case]
    (tmp_path / "values").write_bytes(data)
    answers = same_as_the_program(programs, [*WINDOW, str(tmp_path / "values")])
    for word in words:
        assert re.search(word, answers, re.M), (word, answers)


# The second file's first line would continue the first file's chain: one
# seed followed, or too many, searched joined with the lines before it.
@pytest.mark.parametrize("text", [b"the first file\nthe second file\n", b"a\nthe second file\n"])
def test_a_chain_ends_with_its_file(programs, tmp_path: Path, text: bytes) -> None:
    whole = encoded(programs, text, DAY + 40)
    first, second = whole.split(b"\n")[:2]
    (tmp_path / "a").write_bytes(first + b"\n")
    (tmp_path / "b").write_bytes(second + b"\n")
    answers = same_as_the_program(programs, [*WINDOW, str(tmp_path / "a"), str(tmp_path / "b")])
    assert b"/b:1: none: " in answers


def test_lines_of_many_files_are_each_their_files(programs, tmp_path: Path) -> None:
    # Files of a line or two each, as logs gathered from many hosts: searched
    # together, each answered in its own file's order and numbers.
    names = []
    for n in range(30):
        names.append(str(tmp_path / f"host{n}"))
        lines = [b"Q", b"the run goes on"][: 1 + n % 2] if n % 3 else [b"\0", b"after a NUL line"]
        (tmp_path / f"host{n}").write_bytes(encoded(programs, b"\n".join(lines) + b"\n", DAY + 1000 * n)
                                           + (b"4 6 8\n" if n % 7 == 0 else b""))
    answers = same_as_the_program(programs, [*WINDOW, *names])
    assert b"/host29:2: continues 1 " in answers and b"/host21:3: refused: " in answers


def test_many_files_standard_input_and_unreadable_ones(programs, tmp_path: Path) -> None:
    (tmp_path / "a").write_bytes(encoded(programs, b"in a file\nand on\n", DAY + 3))
    (tmp_path / "empty").write_bytes(b"")
    files = [str(tmp_path / "a"), "-", str(tmp_path / "missing"), str(tmp_path / "empty"), str(tmp_path)]
    same_as_the_program(programs, [*WINDOW, *files], input=encoded(programs, b"from stdin\n", DAY + 4))
    same_as_the_program(programs, WINDOW)  # standard input, empty


@pytest.mark.parametrize("window", [
    ["--since=2027-01-01", "--until=2027-01-01"],
    ["--since=2027-01-01 00:10", "--until=2027-01-01T00:20:00Z"],
    ["--since=2027-01-01 00:00:05 UTC", "--until=@1798761700"],
    ["--since=2026-02-28", "--until=2027-01-01T00:30"],  # the last day of a February
    ["--since=2024-02-29 23:59", "--until=2027-01-01 00:30 Z"],  # and of a leap year's
    [f"--since=@{DAY + 7}", f"--until=@{DAY + 7}"],  # one second: the seed itself
    [f"--since=@{DAY + 8}", f"--until=@{DAY + 99}"],  # just after it
])
def test_the_window_is_read_as_the_program_reads_it(programs, tmp_path: Path, window: list[str]) -> None:
    (tmp_path / "values").write_bytes(encoded(programs, b"seven\nQ\n", DAY + 7))
    same_as_the_program(programs, [*window, str(tmp_path / "values")])


def test_a_run_that_starts_with_nul_bytes_in_a_narrow_window(programs) -> None:
    # The window holds so few seeds that any line that shows a prime ends
    # the lines searched joined; lines of bytes 0 alone do not.
    data = encoded(programs, b"\0\n\0\0\ntext after\n", DAY + 7)
    answers = same_as_the_program(programs, [f"--since=@{DAY}", f"--until=@{DAY + 15}"], input=data)
    assert answers.endswith(b"3: continues 1 1798761607 2027-01-01T00:00:07Z\n")


@pytest.mark.parametrize("args", [
    ["--since=never"], ["--until=2027-02-29"], ["--until=2028-02-30"], ["--since=2027-01-01 24:00"],
    ["--since=2027-01-01T"], ["--since=2027-01-01 "], ["--since=@"], ["--since=@12x"], ["--since=0000-01-01"],
    ["--since=@4294967296"], ["--until=2106-02-07"], ["--since=2106-02-08"], ["--since=@5", "--until=@4"],
    ["--since=2027-01-02", "--until=2027-01-01"],
])
def test_a_date_refused_is_said_as_the_program_says_it(programs, args: list[str]) -> None:
    same_as_the_program(programs, args, input=b"4 6\n")


def test_the_programs_options_are_taken(programs) -> None:
    for threads in ("-T1", "-T2", "-T0"):
        same_as_the_program(programs, [*WINDOW, threads, "-z"], input=encoded(programs, b"with options\n", DAY))
    same_as_the_program(programs, [*WINDOW, "-T257"], input=b"4 6\n")


# Files of many runs' lines: each run a few lines of a few bytes from its
# own second of a short window, some NUL lines and refused lines among
# them; a run may start on the line after another's, or part-way (so that
# its first line shows no seed).
LINE = st.one_of(st.binary(min_size=1, max_size=4), st.just(b"\0"), st.just(b""))
RUN = st.tuples(st.integers(0, 999), st.lists(LINE, min_size=1, max_size=4))


@settings(max_examples=25, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(runs=st.lists(st.tuples(RUN, st.booleans()), min_size=1, max_size=4))
def test_files_of_many_runs_are_answered_as_the_program_answers_them(programs, runs) -> None:
    data = b""
    for (offset, lines), refused in runs:
        text = b"\n".join(line.replace(b"\n", b" ") for line in lines) + b"\n"
        data += encoded(programs, text, DAY + offset)
        if refused:
            data += b"4 6 8\n"
    same_as_the_program(programs, [f"--since=@{DAY}", f"--until=@{DAY + 999}"], input=data)


# Files are read a MiB at a time: a line whose LF is the last byte of a
# read but one (the next line starting on its last byte), its last byte,
# the first of the next, or the one after, and a line over several reads,
# with the line after each going on from it.
@pytest.mark.parametrize("lf_at", [(1 << 20) - 2, (1 << 20) - 1, 1 << 20, (1 << 20) + 1, 3 << 20])
def test_lines_across_reads_are_whole(programs, tmp_path: Path, lf_at: int) -> None:
    first, rest = encoded(programs, b"across reads\nand after\n", DAY + 21).split(b"\n", 1)
    (tmp_path / "values").write_bytes(first + b" " * (lf_at - len(first)) + b"\n" + rest)
    answers = same_as_the_program(programs, [*WINDOW, str(tmp_path / "values")])
    assert answers.startswith(b"1: made 1 1798761621 ") and b"2: continues 1 1798761621 " in answers


def test_a_line_of_many_bytes_is_followed(programs, tmp_path: Path) -> None:
    (tmp_path / "values").write_bytes(encoded(programs, bytes(range(256)) * 600 + b"\nend\n", DAY + 22))
    answers = same_as_the_program(programs, [*WINDOW, str(tmp_path / "values")])
    assert b"2: continues 1 1798761622 " in answers


# ---- find_seeds_each, the same answers as objects ---------------------------


def program_answers(programs, data: bytes) -> list[tuple[str, tuple[int, list[int]] | None, tuple[int, list[int]] | None]]:
    """(what, continued, made) of each answer primepairs-decode --when gives,
    each of the last two (count, seeds) where said."""
    done = programs.run("primepairs-decode", "--when", *WINDOW, input=data)
    answers = []
    for answer in done.stdout.decode().splitlines():
        said = {"continues": None, "made": None}
        what = answer.split(": ", 1)[1]
        for part in what.split("; "):
            name, _, rest = part.partition(" ")
            if name in said:
                fields = rest.split()
                said[name] = (int(fields[0]), [int(seed) for seed in fields[1::2]])
        answers.append((what.split(":")[0] if ":" in what.split(" ")[0] else "seeds", said["continues"], said["made"]))
    return answers


def test_find_seeds_each_gives_the_programs_answers(programs) -> None:
    data = (encoded(programs, b"a\nbc\n\0\nmore of it\nQ\n", DAY + 80000) + b"72 144\n\n"
            + encoded(programs, b"ab\nHello\n", DAY + 30) + b"1 2 3")
    found = list(primepairs.find_seeds_each(data.decode(), since=DAY, until=DAY + 86399))
    theirs = program_answers(programs, data)
    ours = []
    for seeds in found:
        if isinstance(seeds, primepairs.RefusedLine):
            ours.append(("refused", None, None))
        elif seeds.any:
            ours.append(("any", None, None))
        else:
            continued = seeds.continues and (seeds.continues.count, seeds.continues.seeds)
            made = (seeds.count, seeds.seeds) if seeds.count else None
            ours.append(("seeds" if continued or made else "none", continued, made))
    assert ours == theirs
    # Both said of one line: the run's last line, of one byte, made afresh too.
    assert theirs[4][1] is not None and theirs[4][2] is not None
    assert [s.zeros for s in found if isinstance(s, primepairs.Seeds) and s.any] == [True, False]
    refusals = [r for r in found if isinstance(r, primepairs.RefusedLine)]
    assert refusals == primepairs.decode_each(data).refusals and [r.line for r in refusals] == [6, 10]


def test_find_seeds_each_keeps_what_keep_asks() -> None:
    data = primepairs.encode(b"a\nnext line\n", seed=DAY + 80000)
    made, continued = primepairs.find_seeds_each(data, since=DAY, until=DAY + 86399, keep=100)
    line = data.split(b"\n")[0]
    assert made == primepairs.find_seeds(line, since=DAY, until=DAY + 86399, keep=100) and len(made.seeds) == 100
    assert continued == primepairs.Seeds(0, [], continues=primepairs.Seeds(1, [DAY + 80000]))
    kept_none = list(primepairs.find_seeds_each(data, since=DAY, until=DAY + 86399, keep=0))
    assert [s.seeds for s in kept_none] == [[], []] and kept_none[1] == primepairs.Seeds(0, [], continues=primepairs.Seeds(1, []))


def test_find_seeds_each_refuses_bad_arguments() -> None:
    with pytest.raises(TypeError, match="^data: "):
        primepairs.find_seeds_each(12)  # type: ignore[arg-type]
    with pytest.raises(ValueError, match="^until: "):
        primepairs.find_seeds_each(b"4 6\n", since=10, until=9)
    with pytest.raises(primepairs.RefusedLine) as refused:
        primepairs.find_seeds_each("4 6\n\u00e9\n")
    assert (refused.value.line, refused.value.column) == (2, 1)


# ---- Logs of many runs, searched in one sweep ---------------------------------


def mixed_log(programs, first: int, last: int, runs: int, seed: int) -> bytes:
    """A log as lines gathered from many places come: runs of one to four
    lines from seeds across the window (its first and last among them),
    long lines, short ones of one to five bytes, NUL lines and empty ones,
    and refused lines between some runs."""
    chance = random.Random(seed)
    seeds = [first, first + 1, last, last - 1] + [chance.randint(first, last) for _ in range(runs - 4)]
    chance.shuffle(seeds)
    log = b""
    for made_by in seeds:
        lines = []
        for _ in range(chance.randint(1, 4)):
            kind = chance.random()
            if kind < 0.1:
                lines.append(b"\0" * chance.randint(1, 3))
            elif kind < 0.15:
                lines.append(b"")
            elif kind < 0.55:
                lines.append(bytes(chance.randrange(1, 256) for _ in range(chance.randint(1, 5))).replace(b"\n", b"x"))
            else:
                lines.append(bytes(chance.randrange(32, 127) for _ in range(chance.randint(6, 40))))
        log += encoded(programs, b"\n".join(lines) + b"\n", made_by)
        if chance.random() < 0.1:
            log += chance.choice([b"4 6 8\n", b"72 144\n", b"abc\n", b"\n"])
    return log


@pytest.mark.parametrize("first, last", [
    (0, (1 << 23) + 5),  # seeds 0 and 1 (the same lines), over three parts of the window
    ((1 << 32) - (1 << 23) - 7, (1 << 32) - 1),  # the last seed
])
def test_a_log_of_many_runs_is_answered_line_for_line(programs, tmp_path: Path, first: int, last: int) -> None:
    (tmp_path / "log").write_bytes(mixed_log(programs, first, last, 120, first))
    answers = same_as_the_program(programs, [f"--since=@{first}", f"--until=@{last}", "-T3", str(tmp_path / "log")])
    for word in [rb": made 1 ", rb": made \d{4,} ", rb": continues 1 ", rb": any: ", rb": refused: ", rb"; made "]:
        assert re.search(word, answers), word


# A batch is 8192 lines, or 4 Mi values: a run whose lines straddle the end
# of one, its first line made by more seeds than are followed (so that the
# line after it is searched joined with it, from the batch before), or by
# one seed.
@pytest.mark.parametrize("before", [8189, 8190, 8191, 8192])
def test_a_run_across_the_end_of_a_batch_goes_on(programs, tmp_path: Path, before: int) -> None:
    run = encoded(programs, b"a\n\0\nmore text\nand on\n", DAY + 80000)
    (tmp_path / "log").write_bytes(b"4 6 8\n" * before + run)
    answers = same_as_the_program(programs, [*WINDOW, str(tmp_path / "log")]).splitlines()
    assert answers[before + 2].startswith(f"{before + 3}: continues 1 {DAY + 80000} ".encode())
    assert answers[before + 3].startswith(f"{before + 4}: continues 1 {DAY + 80000} ".encode())


def test_a_run_across_the_values_of_a_batch_goes_on(programs, tmp_path: Path) -> None:
    # 32 lines of 65536 bytes are 4 Mi values, the batch's last.
    text = b"".join(bytes(random.Random(n).randrange(1, 256) for _ in range(65536)).replace(b"\n", b" ") + b"\n"
                    for n in range(32))
    (tmp_path / "log").write_bytes(encoded(programs, text + b"next\n", DAY + 99))
    answers = same_as_the_program(programs, [*WINDOW, str(tmp_path / "log")]).splitlines()
    assert answers[32] == f"33: continues 1 {DAY + 99} 2027-01-01T00:01:39Z".encode()


# ---- A Ctrl-C during the sweep ------------------------------------------------

# Lines of three runs, a NUL line and a refused one, over all 2^32 seeds on one
# thread: some ten seconds at the least, stopped within one.
STOPPED = (b"4 6 8\n" + primepairs.encode(b"\0\n", seed=3) + primepairs.encode(b"stopped early\n", seed=7)
           + primepairs.encode(b"and another\n", seed=8))


def test_a_ctrl_c_stops_the_sweep_and_the_lines_get_what_was_found() -> None:
    started = time.monotonic()
    timer = threading.Timer(0.5, _thread.interrupt_main)
    timer.start()
    answers = []
    with pytest.raises(KeyboardInterrupt):
        for answer in primepairs.find_seeds_each(STOPPED, threads=1):
            answers.append(answer)
    timer.join()
    assert time.monotonic() - started < 5
    refused, zeros, stopped, another = answers
    assert isinstance(refused, primepairs.RefusedLine) and isinstance(zeros, primepairs.Seeds) and zeros.any
    # The seeds from the window's start were searched first: 7 and 8 found.
    assert isinstance(stopped, primepairs.Seeds) and isinstance(another, primepairs.Seeds)
    assert (stopped.interrupted, stopped.seeds[:1], another.interrupted, another.seeds[:1]) == (True, [7], True, [8])
    assert stopped.count == len(stopped.seeds) and stopped.continues is None


def test_a_ctrl_c_stops_find_seeds() -> None:
    started = time.monotonic()
    timer = threading.Timer(0.5, _thread.interrupt_main)
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        primepairs.find_seeds(STOPPED.split(b"\n")[2], threads=1)
    timer.join()
    assert time.monotonic() - started < 5


def test_a_ctrl_c_stops_python_m_primepairs_when_as_it_stops_the_program(programs, tmp_path: Path) -> None:
    (tmp_path / "log").write_bytes(STOPPED)

    def stopped(command: list[str]) -> tuple[list[str], bytes, int]:
        run = subprocess.Popen([*command, str(tmp_path / "log")], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(1)
        run.send_signal(signal.SIGINT)
        out, err = run.communicate(timeout=30)
        # The counts are as far as each got.
        return [re.sub(r"(: interrupted) \d+ .*", r"\1", line) for line in out.decode().splitlines()], err, run.returncode

    ours = stopped([sys.executable, "-m", "primepairs", "when", "-T1"])
    theirs = stopped([str(programs.folder / "primepairs-decode"), "--when", "-T1"])
    assert ours[0] == theirs[0]
    assert [line.split(": ")[1] for line in ours[0]] == ["refused", "any", "interrupted", "interrupted"]
    assert (ours[1], ours[2]) == (b"primepairs when: interrupted\n", 130)
    assert (theirs[1], theirs[2]) == (b"primepairs-decode: interrupted\n", 130)


@pytest.mark.parametrize("lines, size, searched", [
    (8193, 20, [8192, 1]),  # a batch of 8192 lines, the next line the next batch's
    (8192, 20, [8192]),
    (33, 65536, [32, 1]),  # or of 4 Mi values: 32 lines of 65536 bytes
    (32, 65536, [32]),
])
def test_a_batch_ends_at_its_last_line_or_value(monkeypatch: pytest.MonkeyPatch, lines: int, size: int,
                                                searched: list[int]) -> None:
    # Lines of separate runs, each searched alone (too long to be searched
    # joined with the one before it).
    chance = random.Random(size)
    log = b"".join(primepairs.encode(chance.randbytes(size).replace(b"\n", b" ") + b"\n", seed=DAY + n % 86400)
                   for n in range(lines))
    calls = []
    search = primepairs._primepairs.find_seeds_lines

    def counted(values: list[bytes], *rest: int):  # type: ignore[no-untyped-def]
        calls.append(len(values))
        return search(values, *rest)

    monkeypatch.setattr(primepairs._primepairs, "find_seeds_lines", counted)
    answers = list(primepairs.find_seeds_each(log, since=DAY, until=DAY + 86399))
    assert calls == searched
    assert [a.seeds for a in answers if isinstance(a, primepairs.Seeds)] == [[DAY + n % 86400] for n in range(lines)]


@pytest.mark.skipif(not Path("/proc/self/task").is_dir(), reason="threads counted in /proc/self/task")
def test_the_search_runs_on_the_threads_asked_for() -> None:
    # Counted while the search runs, from a thread of Python's (the search
    # holds no GIL): the three it starts beside the one that called it.
    line = primepairs.encode(b"on four threads", seed=5)
    before = len(list(Path("/proc/self/task").iterdir()))
    done = threading.Event()
    search = threading.Thread(target=lambda: (primepairs.find_seeds(line, until=1 << 27, threads=4), done.set()))
    search.start()
    most = 0
    while not done.is_set():
        most = max(most, len(list(Path("/proc/self/task").iterdir())))
    search.join()
    assert most == before + 4


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="named FIFOs")
@pytest.mark.parametrize("named", [True, False])
def test_a_log_being_written_is_answered_as_it_comes(tmp_path: Path, named: bool) -> None:
    # From a named FIFO as from standard input: a line is answered before
    # the next is written, with the window's seeds in hand.
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    command = [sys.executable, "-m", "primepairs", "when", *WINDOW, str(fifo) if named else "-"]
    run = subprocess.Popen(command, stdin=None if named else subprocess.PIPE, stdout=subprocess.PIPE)
    writer = builtins.open(fifo, "wb") if named else run.stdin
    assert writer is not None and run.stdout is not None
    try:
        writer.write(primepairs.encode(b"first of the log\n", seed=DAY + 1))
        writer.flush()
        ready, _, _ = select.select([run.stdout], [], [], 30)
        assert ready and run.stdout.readline() == f"1: made 1 {DAY + 1} 2027-01-01T00:00:01Z\n".encode()
        writer.write(primepairs.encode(b"and the next\n", seed=DAY + 2))
    finally:
        writer.close()
    assert run.stdout.read() == f"2: made 1 {DAY + 2} 2027-01-01T00:00:02Z\n".encode()
    assert run.wait(30) == 0
