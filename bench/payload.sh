#!/usr/bin/env bash
# The programs against base64 on the same payload, what a user waits for:
# each file encoded by primepairs-encode and by base64, and each encoding
# decoded back by primepairs-decode and by base64 -d, then the round trip
# through a pipe; wall time, the median of runs that take the commands in
# turn.  The programs run with one thread, two, half the processors, all of
# them and their default (counts that coincide, once), the processors being
# those this script may run on (taskset limits them).  Payloads: 100 MB of
# random bytes, 50 MB of random text lines (0 to 160 bytes each), 50 M empty
# lines and 5 M lines of one byte.  After the table, each round trip's CPU
# time and the least wall time that CPU time allows on the processors,
# shared by both programs; the CPU time of encoding and decoding the random
# bytes at each thread count; and each program's peak memory on them.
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
import os, platform, statistics, sys, time

build, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
encoder, decoder = os.path.join(build, "primepairs-encode"), os.path.join(build, "primepairs-decode")
path = lambda name: os.path.join(work, name)

# The processors the programs may run on, as they count them, and the
# thread counts: one, two, half the processors, all of them, and the
# programs' default (no -T); a count met twice is taken once.
processors = len(os.sched_getaffinity(0))
counts = list(dict.fromkeys((1, 2, max(processors // 2, 1), processors)))
threads = [(f"-T{n}", f"{n} thread" if n == 1 else f"{n} threads", str(n)) for n in counts]
threads.append((None, "default", "default"))
names = [name for _, name, _ in threads]

def model():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine() or "processor model unknown"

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

def status_fields(pid):
    """VmHWM (KiB) and Threads from /proc/PID/status; what is not there, 0."""
    fields = {}
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                key, _, value = line.partition(":")
                fields[key] = value.split()[0] if value.split() else "0"
    except OSError:
        pass
    return int(fields.get("VmHWM", 0)), int(fields.get("Threads", 0))

def peak(argv):
    """Runs argv into /dev/null; returns its peak resident memory (KiB) and
    the most threads it ran.  wait4's ru_maxrss alone would not do: a process
    spawned from here starts as this one's copy, and the kernel keeps this
    process's peak as its own when it execs, so that a small program shows
    this script's memory.  The new program's own peak, VmHWM, is read from
    /proc while it runs (it only grows), the last read a few milliseconds at
    most before the end; ru_maxrss is its exact peak when above ours."""
    floor, _ = status_fields("self")
    actions = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    most, busiest = 0, 0
    while True:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            break
        hwm, count = status_fields(pid)
        most, busiest = max(most, hwm), max(busiest, count)
        time.sleep(0.002)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed")
    if usage.ru_maxrss > floor:
        most = max(most, usage.ru_maxrss)
    return most, busiest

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
    return [run(flag) for flag, _, _ in threads]

def heading(header):
    """A markdown table's header: the first two columns text, the others numbers."""
    print("| " + " | ".join(header) + " |")
    print("| --- | --- | " + " | ".join("---:" for _ in header[2:]) + " |")

def line(header, cells):
    assert len(cells) == len(header)
    print("| " + " | ".join(cells) + " |", flush=True)

def plural(n, what):
    return f"{n} {what}" + ("" if n == 1 else "s")

online = os.cpu_count() or processors
print(f"### primepairs against base64 on {plural(processors, 'processor')}"
      + (f" (of {online})" if online != processors else "") + f", {model()}\n")

header = (["payload", "what", "base64"] + names + [f"{name} / base64" for name in names]
          + [f"1 thread / {short}" for _, _, short in threads[1:]])
heading(header)
floors, cpu_rows = [], []

def row(payload, what, commands):
    medians, cpu = timed(commands)
    base, mine = medians[0], medians[1:]
    cells = [payload, what, f"{base:,.1f}"] + [f"{m:,.1f}" for m in mine] + [f"{m / base:.2f}" for m in mine]
    cells += [f"{mine[0] / m:.2f}" for m in mine[1:]]
    line(header, cells)
    return base, cpu

payloads = (("random", "100 MB of random bytes"), ("text", "50 MB of text lines"),
            ("empty", "50 M empty lines"), ("one_byte", "5 M lines of one byte"))
for name, payload in payloads:
    _, cpu = row(payload, "encode", [lambda: spawn(["/usr/bin/base64", path(name)])] +
                 ours(encoder, ["--seed=1"], [path(name)]))
    if name == "random":
        cpu_rows.append(("encode", cpu))
    _, cpu = row(payload, "decode", [lambda: spawn(["/usr/bin/base64", "-d", path(name + ".b64")])] +
                 ours(decoder, [], [path(name + ".pp")]))
    if name == "random":
        cpu_rows.append(("decode", cpu))
for name, payload in payloads[:2]:
    def trip(flag):
        t = f" {flag}" if flag else ""
        return lambda: shell(f"{encoder}{t} {path(name)} | {decoder}{t}")
    base, cpu = row(payload, "round trip through a pipe", [lambda: shell(f"base64 {path(name)} | base64 -d")] +
                    [trip(flag) for flag, _, _ in threads])
    floors.append((payload, base, cpu))
print(f"\n(wall time, median of {runs} runs, in ms; in the round trips both programs take the "
      f"column's thread count, and by default neither takes -T; the encodings are "
      f"{os.path.getsize(path('random.pp')) / 100e6:.2f} bytes of value text a byte of random payload, "
      f"base64's {os.path.getsize(path('random.b64')) / 100e6:.2f})")
# Two programs in a pipe share the processors: a round trip takes at least
# its CPU time shared among them, whatever its threads.
for payload, base, cpu in floors:
    least = min(cpu[1:])
    print(f"\nRound trip of the {payload}: CPU time, user and system, median (ms): base64 {cpu[0]:,.1f}; "
          + ", ".join(f"{name} {c:,.1f}" for name, c in zip(names, cpu[1:]))
          + f". On {plural(processors, 'processor')} it takes at least "
          f"{least / processors:,.1f} ms, {least / processors / base:.2f} times the wall time of base64's.")

# What threads cost in CPU time: the work shared among more threads should
# take about the CPU time of one.
print("\nCPU time, user and system, median (ms), from the runs above:\n")
cpu_header = ["payload", "what", "base64"] + names + [f"{name} / 1 thread" for name in names[1:]]
heading(cpu_header)
for what, cpu in cpu_rows:
    line(cpu_header, ["100 MB of random bytes", what, f"{cpu[0]:,.1f}"] + [f"{c:,.1f}" for c in cpu[1:]]
         + [f"{c / cpu[1]:.2f}" for c in cpu[2:]])

# Peak memory, apart from the timed runs: on one thread, by default and on
# every processor, the median of as many runs.
print()
for program, what, options, file in ((encoder, "primepairs-encode on the random bytes", ["--seed=1"], path("random")),
                                     (decoder, "primepairs-decode on their encoding", [], path("random.pp"))):
    def measured(flag):
        kept = [peak([program] + ([flag] if flag else []) + options + [file]) for _ in range(runs)]
        return statistics.median(k[0] for k in kept) / 1024, max(k[1] for k in kept)
    one, _ = measured("-T1")
    default, seen = measured(None)
    full, _ = measured(f"-T{processors}")
    seen = max(seen, 1)
    print(f"Peak memory of {what} (resident, median of {runs} runs): {one:,.1f} MiB on 1 thread; "
          f"{default:,.1f} MiB by default ({plural(seen, 'thread')} seen), {default / seen:,.2f} MiB a thread; "
          f"{full:,.1f} MiB on {plural(processors, 'thread')}, {full / processors:,.2f} MiB a thread.")
PYTHON
