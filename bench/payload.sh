#!/usr/bin/env bash
# The programs against base64 on the same payload, what a user waits for:
# each file encoded by primepairs-encode and by base64, and each encoding
# decoded back by primepairs-decode and by base64 -d, then the round trip
# through a pipe; wall time, the median of paired runs that alternate which
# goes first.  Payloads: 200 MB of random bytes, 50 MB of random text lines
# (0 to 160 bytes each), 50 M empty lines and 5 M lines of one byte.
#   bench/payload.sh BUILD_DIR     (RUNS paired runs each, 5 by default)
set -euo pipefail
build=$(realpath "${1:?usage: payload.sh BUILD_DIR}")
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c 200000000 /dev/urandom >"$work/random"
python3 - "$work" <<'PYTHON'
import os, random, sys
work = sys.argv[1]
r = random.Random(2026)
no_nul_or_lf = bytes(range(256)).replace(b"\0", b"\1").replace(b"\n", b"\v")
with open(os.path.join(work, "text"), "wb") as out:
    size = 0
    while size < 50 * 1000 * 1000:
        line = r.randbytes(r.randint(0, 160)).translate(no_nul_or_lf) + b"\n"
        out.write(line)
        size += len(line)
open(os.path.join(work, "empty"), "wb").write(b"\n" * 50_000_000)
open(os.path.join(work, "one_byte"), "wb").write(b"H\n" * 5_000_000)
PYTHON
for payload in random text empty one_byte; do
    "$build/primepairs-encode" --seed=1 "$work/$payload" >"$work/$payload.pp"
    base64 "$work/$payload" >"$work/$payload.b64"
done

python3 - "$build" "$work" "$runs" <<'PYTHON'
import os, statistics, subprocess, sys, time

build, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
encoder, decoder = os.path.join(build, "primepairs-encode"), os.path.join(build, "primepairs-decode")
path = lambda name: os.path.join(work, name)

def spawn(argv):
    actions = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status, _ = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed")

def shell(command):
    subprocess.run(["bash", "-c", "set -o pipefail; " + command], check=True, stdout=subprocess.DEVNULL)

def paired(ours, theirs):
    times = ([], [])
    for i in range(runs):
        for which in ((0, 1) if i % 2 == 0 else (1, 0)):
            start = time.perf_counter()
            (ours, theirs)[which]()
            times[which].append(time.perf_counter() - start)
    return statistics.median(times[0]) * 1e3, statistics.median(times[1]) * 1e3

def row(payload, what, times):
    ours, theirs = times
    print(f"| {payload} | {what} | {ours:,.1f} | {theirs:,.1f} | {ours / theirs:.2f} |")

print("| payload | wall time, median (ms) | primepairs | base64 | ratio |")
print("| --- | --- | ---: | ---: | ---: |")
payloads = (("random", "200 MB of random bytes"), ("text", "50 MB of text lines"),
            ("empty", "50 M empty lines"), ("one_byte", "5 M lines of one byte"))
for name, payload in payloads:
    row(payload, "encode", paired(lambda: spawn([encoder, "--seed=1", path(name)]),
                                  lambda: spawn(["/usr/bin/base64", path(name)])))
    row(payload, "decode", paired(lambda: spawn([decoder, path(name + ".pp")]),
                                  lambda: spawn(["/usr/bin/base64", "-d", path(name + ".b64")])))
for name, payload in payloads[:2]:
    row(payload, "round trip through a pipe", paired(lambda: shell(f"{encoder} {path(name)} | {decoder}"),
                                                     lambda: shell(f"base64 {path(name)} | base64 -d")))
print(f"\n({runs} paired runs each; the encodings are {os.path.getsize(path('random.pp')) / 200e6:.2f} bytes"
      f" of value text a byte of random payload, base64's {os.path.getsize(path('random.b64')) / 200e6:.2f})")
PYTHON
