"""primepairs.open, the codec and python -m primepairs against the programs."""

from __future__ import annotations

import codecs
import io
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import primepairs

TEXT = b"first line\nsecond \xe9\n\nno newline at the end"


def test_open_writes_as_the_encoder_and_reads_as_the_decoder(programs, tmp_path: Path) -> None:
    path = tmp_path / "notes.pp"
    with primepairs.open(path, "wb", seed=11) as out:
        shutil.copyfileobj(io.BytesIO(TEXT), out, length=7)
    assert path.read_bytes() == programs.encode(TEXT, 11)
    with primepairs.open(path, "rb") as file:
        assert file.read(5) + file.read() == TEXT
    with primepairs.open(path, "rb") as file:
        assert file.read(None) == TEXT
    with primepairs.open(path, "rb") as file:
        assert b"".join(iter(file.read1, b"")) == TEXT
    with primepairs.open(path) as file, io.BytesIO() as copy:
        shutil.copyfileobj(file, copy)
        assert copy.getvalue() == TEXT


def test_open_takes_file_objects_and_leaves_them_open(programs) -> None:
    target = io.BytesIO()
    with primepairs.open(target, "wb", seed=3) as out:
        out.write(memoryview(TEXT))
    assert not target.closed and target.getvalue() == programs.encode(TEXT, 3)
    target.seek(0)
    with primepairs.open(target, "rb") as file:
        assert [line for line in file] == TEXT.splitlines(keepends=True)


def test_reading_a_refused_line_raises_after_the_good_ones(programs) -> None:
    file = primepairs.open(io.BytesIO(b"144 216 \n72 144\n"), "rb")
    with pytest.raises(primepairs.RefusedLine) as raised:
        file.read()
    assert (raised.value.line, raised.value.reason) == programs.refusals(b"144 216 \n72 144\n")[0]


def test_the_codec_works_as_base64_does(programs) -> None:
    encoded = codecs.encode(TEXT, "primepairs")
    assert codecs.decode(encoded, "primepairs") == TEXT
    assert programs.decode(encoded).stdout == TEXT
    decoder = codecs.getincrementaldecoder("primepairs")()
    assert b"".join(decoder.decode(encoded[i : i + 3]) for i in range(0, len(encoded), 3)) + decoder.decode(
        b"", final=True) == TEXT
    with pytest.raises(primepairs.RefusedLine):
        codecs.decode(b"72 144", "primepairs")


def module(*args: str, input: bytes = b"") -> subprocess.CompletedProcess[bytes]:
    return subprocess.run([sys.executable, "-m", "primepairs", *args], input=input, capture_output=True, check=False)


@pytest.mark.parametrize("options", [["--seed=5"], ["--seed=0", "-z"], ["--seed=4294967295"]])
def test_the_module_encodes_as_primepairs_encode(programs, tmp_path: Path, options: list[str]) -> None:
    (tmp_path / "a").write_bytes(b"one\ntw")
    (tmp_path / "b").write_bytes(b"o\x00three\n")
    files = [str(tmp_path / "a"), "-", str(tmp_path / "b")]
    ours = module("encode", *options, *files, input=b"from stdin")
    theirs = programs.run("primepairs-encode", *options, *files, input=b"from stdin")
    assert (ours.returncode, ours.stdout) == (theirs.returncode, theirs.stdout)


def test_the_module_decodes_as_primepairs_decode(programs, tmp_path: Path) -> None:
    (tmp_path / "good").write_bytes(primepairs.encode(b"text\nand more", seed=1))
    (tmp_path / "bad").write_bytes(b"4 6\n72 144\nabc\n4 6")
    for files in ([str(tmp_path / "good")], [str(tmp_path / "bad"), str(tmp_path / "good")], [str(tmp_path / "nothing")]):
        ours = module("decode", "-T2", *files)
        theirs = programs.run("primepairs-decode", "-T2", *files)
        assert (ours.returncode, ours.stdout) == (theirs.returncode, theirs.stdout)
        assert ours.stderr.replace(b"primepairs decode:", b"primepairs-decode:") == theirs.stderr


def test_the_module_answers_when_as_the_program(programs, tmp_path: Path) -> None:
    (tmp_path / "lines").write_bytes(b"4 6\n\n0 0\n72 144\n" + primepairs.encode(b"Hi", seed=1798761600))
    for files in ([str(tmp_path / "lines")], [str(tmp_path / "lines"), str(tmp_path / "lines")]):
        window = ["--since=2027-01-01", "--until=2027-01-01"]
        ours = module("when", *window, *files)
        theirs = programs.run("primepairs-decode", "--when", *window, *files)
        assert (ours.returncode, ours.stdout) == (theirs.returncode, theirs.stdout)


def test_the_module_says_its_version() -> None:
    done = module("--version")
    assert (done.returncode, done.stdout) == (0, f"primepairs {primepairs.__version__}\n".encode())


@pytest.mark.parametrize("args", [["encode", "--seed=4294967296"], ["encode", "--seed=x"], ["when", "--since=never"],
                                  ["frobnicate"]])
def test_a_usage_error_exits_2(args: list[str]) -> None:
    assert module(*args).returncode == 2
