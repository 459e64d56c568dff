"""The package beside the programs on one payload: 100 MB of random bytes
encoded, and its encoding decoded, by primepairs.encode and decode (the
call, the payload in memory), by the programs with one thread (-T1, the
whole run, output into /dev/null) and by base64.b64encode and b64decode;
then four 50 MB value files decoded by four threads at once against one
after another (and two on two).  Each figure is the median of RUNS runs
(7 by default) that take the contenders in turn.

    python/bench/speed.py BUILD_DIR        (PYTHONPATH or a venv gives primepairs)
"""

from __future__ import annotations

import base64
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from typing import Callable

import primepairs

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build/release").resolve()
runs = int(os.environ.get("RUNS", "7"))


def program(name: str, *args: str) -> Callable[[], None]:
    def run() -> None:
        with open(os.devnull, "wb") as null:
            subprocess.run([str(build / name), *args], stdout=null, check=True)

    return run


def timed(work: Callable[[], object]) -> float:
    started = time.perf_counter()
    work()
    return time.perf_counter() - started


def race(contenders: dict[str, Callable[[], object]]) -> dict[str, float]:
    times: dict[str, list[float]] = {name: [] for name in contenders}
    for name, work in contenders.items():  # one warm-up each
        work()
    for _ in range(runs):
        for name, work in contenders.items():
            times[name].append(timed(work))
    return {name: statistics.median(values) for name, values in times.items()}


with tempfile.TemporaryDirectory() as scratch:
    folder = Path(scratch)
    payload = random.Random(2026).randbytes(100_000_000)
    (folder / "random").write_bytes(payload)
    encoding = primepairs.encode(payload, seed=1)
    (folder / "random.pp").write_bytes(encoding)
    b64 = base64.b64encode(payload)

    def stream(make: Callable[[], primepairs.Encoder | primepairs.Decoder], data: bytes) -> None:
        """A chunk of 1 MiB at a time into /dev/null, as the programs write."""
        worker = make()
        view = memoryview(data)
        with open(os.devnull, "wb") as null:
            for at in range(0, len(data), 1 << 20):
                chunk = view[at : at + (1 << 20)]
                null.write(worker.encode(chunk) if isinstance(worker, primepairs.Encoder) else worker.decode(chunk))
            null.write(worker.flush())

    encode = race({
        "primepairs-encode -T1": program("primepairs-encode", "-T1", "--seed=1", str(folder / "random")),
        "primepairs.encode": lambda: primepairs.encode(payload, seed=1),
        "primepairs.Encoder, 1 MiB at a time into /dev/null": lambda: stream(lambda: primepairs.Encoder(seed=1), payload),
        "base64.b64encode": lambda: base64.b64encode(payload),
    })
    decode = race({
        "primepairs-decode -T1": program("primepairs-decode", "-T1", str(folder / "random.pp")),
        "primepairs.decode": lambda: primepairs.decode(encoding),
        "primepairs.Decoder, 1 MiB at a time into /dev/null": lambda: stream(primepairs.Decoder, encoding),
        "base64.b64decode": lambda: base64.b64decode(b64),
    })

    # Four inputs of 50 MB of value lines each: the encodings of about 5.3 MB.
    size = 50_000_000 * len(payload) // len(encoding)
    inputs = [primepairs.encode(payload[i * size : (i + 1) * size], seed=i) for i in range(4)]

    def one_after_another(count: int) -> None:
        for data in inputs[:count]:
            primepairs.decode(data)

    def at_once(count: int) -> None:
        with ThreadPoolExecutor(count) as pool:
            list(pool.map(primepairs.decode, inputs[:count]))

    threads = race({
        "4 one after another": lambda: one_after_another(4),
        "4 threads at once": lambda: at_once(4),
        "2 one after another": lambda: one_after_another(2),
        "2 threads at once": lambda: at_once(2),
    })

processors = len(os.sched_getaffinity(0))
print(f"{processors} processors this process may run on (the machine shared); medians of {runs} runs, seconds")
print()
print("| 100 MB of random bytes | seconds | to the program |")
print("| --- | ---: | ---: |")
for table, native in ((encode, "primepairs-encode -T1"), (decode, "primepairs-decode -T1")):
    for name, seconds in table.items():
        print(f"| {name} | {seconds:.3f} | {seconds / table[native]:.2f} |")
print()
print("| decoding 50 MB inputs | seconds | speed-up |")
print("| --- | ---: | ---: |")
for count in (4, 2):
    serial, parallel = threads[f"{count} one after another"], threads[f"{count} threads at once"]
    print(f"| {count} one after another | {serial:.3f} | |")
    print(f"| {count} threads at once | {parallel:.3f} | {serial / parallel:.2f} |")
print(f"(each input {len(inputs[0]) / 1e6:.1f} MB of value lines)")
