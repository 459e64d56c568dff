"""The native programs, the judge of every test: PRIMEPAIRS_BIN names the
folder they were built in (build/release by default)."""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[2]


def program_folder() -> Path:
    return Path(os.environ.get("PRIMEPAIRS_BIN", SOURCE / "build" / "release"))


class Programs:
    def __init__(self, folder: Path) -> None:
        self.folder = folder

    def run(self, name: str, *args: str, input: bytes = b"") -> subprocess.CompletedProcess[bytes]:
        return subprocess.run([str(self.folder / name), *args], input=input, capture_output=True, check=False)

    def encode(self, data: bytes, seed: int, zero: bool = False) -> bytes:
        done = self.run("primepairs-encode", f"--seed={seed}", *(["-z"] if zero else []), input=data)
        assert done.returncode == 0, done.stderr
        return done.stdout

    def decode(self, data: bytes, zero: bool = False) -> subprocess.CompletedProcess[bytes]:
        return self.run("primepairs-decode", *(["-z"] if zero else []), input=data)

    def refusals(self, data: bytes, zero: bool = False) -> list[tuple[int, str]]:
        """(line, reason) of each message primepairs-decode gives."""
        found = []
        for message in self.decode(data, zero).stderr.decode().splitlines():
            prefix = "primepairs-decode: -:"
            assert message.startswith(prefix), message
            line, reason = message[len(prefix) :].split(": ", 1)
            found.append((int(line), reason))
        return found


@pytest.fixture(scope="session")
def programs() -> Programs:
    folder = program_folder()
    if not (folder / "primepairs-decode").exists():
        pytest.fail(f"no primepairs-decode in {folder}: build the programs or set PRIMEPAIRS_BIN")
    return Programs(folder)
