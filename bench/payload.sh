#!/usr/bin/env bash
# The programs against base64 on the same payload, what a user waits for:
# each file encoded by primepairs-encode and by base64, and each encoding
# decoded back by primepairs-decode and by base64 -d, then the round trip
# through a pipe, the programs with one thread, two, and their default;
# wall time, the median of runs that take the commands in turn.  Payloads:
# 100 MB of random bytes, 50 MB of random text lines (0 to 160 bytes each),
# 50 M empty lines and 5 M lines of one byte.  After the table, each round
# trip's CPU time, and the least wall time that CPU time allows on this
# machine's processors, shared by both programs.
#   bench/payload.sh BUILD_DIR     (RUNS runs each, 5 by default)
set -euo pipefail
build=$(realpath "${1:?usage: payload.sh BUILD_DIR}")
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c 100000000 /dev/urandom >"$work/random"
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
import os, statistics, sys, time

build, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
encoder, decoder = os.path.join(build, "primepairs-encode"), os.path.join(build, "primepairs-decode")
path = lambda name: os.path.join(work, name)
# Thread counts: one, two, and the programs' default (one a processor, up to 4).
threads = (("-T1", "1 thread"), ("-T2", "2 threads"), (None, "default"))

def spawn(argv):
    """Runs argv into /dev/null; returns its CPU time, user and system, with
    that of the children it waited for (a pipeline's programs)."""
    actions = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed")
    return usage.ru_utime + usage.ru_stime

def shell(command):
    return spawn(["/bin/bash", "-c", "set -o pipefail; " + command])

def timed(commands):
    """The median wall and CPU times (ms) of each command, from runs that
    take the commands in turn, each run starting one later than the last,
    so that none always goes first."""
    times = [[] for _ in commands]
    cpu = [[] for _ in commands]
    for i in range(runs):
        for k in range(len(commands)):
            which = (i + k) % len(commands)
            start = time.perf_counter()
            cpu[which].append(commands[which]())
            times[which].append(time.perf_counter() - start)
    return [statistics.median(t) * 1e3 for t in times], [statistics.median(t) * 1e3 for t in cpu]

def ours(program, options, files):
    def run(flag):
        argv = [program] + ([flag] if flag else []) + options + files
        return lambda: spawn(argv)
    return [run(flag) for flag, _ in threads]

print("| payload | what | base64 | " + " | ".join(name for _, name in threads) +
      " | " + " | ".join(f"{name} / base64" for _, name in threads) + " | 1 thread / 2 |")
print("| --- | --- | " + " | ".join("---:" for _ in range(2 * len(threads) + 2)) + " |")

floors = []

def row(payload, what, commands):
    medians, cpu = timed(commands)
    base, mine = medians[0], medians[1:]
    cells = [f"{base:,.1f}"] + [f"{m:,.1f}" for m in mine] + [f"{m / base:.2f}" for m in mine]
    cells += [f"{mine[0] / mine[1]:.2f}"]
    print(f"| {payload} | {what} | " + " | ".join(cells) + " |")
    return base, cpu

payloads = (("random", "100 MB of random bytes"), ("text", "50 MB of text lines"),
            ("empty", "50 M empty lines"), ("one_byte", "5 M lines of one byte"))
for name, payload in payloads:
    row(payload, "encode", [lambda: spawn(["/usr/bin/base64", path(name)])] +
        ours(encoder, ["--seed=1"], [path(name)]))
    row(payload, "decode", [lambda: spawn(["/usr/bin/base64", "-d", path(name + ".b64")])] +
        ours(decoder, [], [path(name + ".pp")]))
for name, payload in payloads[:2]:
    def trip(flag):
        t = f" {flag}" if flag else ""
        return lambda: shell(f"{encoder}{t} {path(name)} | {decoder}{t}")
    base, cpu = row(payload, "round trip through a pipe", [lambda: shell(f"base64 {path(name)} | base64 -d")] +
                    [trip(flag) for flag, _ in threads])
    floors.append((payload, base, cpu))
print(f"\n({runs} runs each, {os.cpu_count()} processors; the encodings are "
      f"{os.path.getsize(path('random.pp')) / 100e6:.2f} bytes of value text a byte of random payload, "
      f"base64's {os.path.getsize(path('random.b64')) / 100e6:.2f})")
# Two programs in a pipe share the processors: a round trip takes at least
# its CPU time shared among them, whatever its threads.
processors = len(os.sched_getaffinity(0))
for payload, base, cpu in floors:
    least = min(cpu[1:])
    print(f"\nRound trip of the {payload}: CPU time, user and system, median (ms): base64 {cpu[0]:,.1f}; "
          + ", ".join(f"{name} {c:,.1f}" for (_, name), c in zip(threads, cpu[1:]))
          + f". On {processors} processors it takes at least {least / processors:,.1f} ms, "
          f"{least / processors / base:.2f} times the wall time of base64's.")
PYTHON
