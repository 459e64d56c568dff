#!/usr/bin/env bash
# Runs each program beside its baseline on the same inputs and prints the
# ratios: instructions (callgrind), wall time (paired, alternating runs) and
# peak memory (GNU time's maximum resident set size).
#   primepairs         against primepairs_printf (printf per number), on the
#                      longest argument Linux passes and on Hi;
#   primepairs-decode  against plain_decode (scanf per number, nothing
#                      checked), on the line of that argument and, for
#                      memory, on 40 such lines.
#
#   bench/compare.sh [BUILD_DIR]
#
# Builds the bench preset into build/bench first when given no folder.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -eq 0 ]; then
    cmake --preset bench >/dev/null
    cmake --build --preset bench >/dev/null
    set -- build/bench
fi
build=$1
runs=${RUNS:-200}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The longest argument Linux passes, random bytes without the zero.
LC_ALL=C tr -d '\0' </dev/urandom | head -c 131071 >"$work/long" || true
"$build/primepairs" "$(cat "$work/long")" >"$work/line"
for _ in $(seq 40); do cat "$work/line"; done >"$work/lines"

instructions() {
    local input=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" <"$input" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

python3 - "$build" "$work" "$runs" \
    "$(instructions /dev/null "$build/primepairs" "$(cat "$work/long")")" \
    "$(instructions /dev/null "$build/bench/primepairs_printf" "$(cat "$work/long")")" \
    "$(instructions /dev/null "$build/primepairs" Hi)" "$(instructions /dev/null "$build/bench/primepairs_printf" Hi)" \
    "$(instructions "$work/line" "$build/primepairs-decode")" "$(instructions "$work/line" "$build/bench/plain_decode")" \
    <<'PYTHON'
import os, statistics, sys, time

build, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
counts = [int(n) for n in sys.argv[4:10]]
long_text = open(os.path.join(work, "long"), "rb").read()
line_file, lines_file = os.path.join(work, "line"), os.path.join(work, "lines")
memory_file = os.path.join(work, "memory")
encoder, printf_encoder = os.path.join(build, "primepairs"), os.path.join(build, "bench", "primepairs_printf")
decoder, plain_decoder = os.path.join(build, "primepairs-decode"), os.path.join(build, "bench", "plain_decode")

def spawn(argv, stdin=os.devnull):
    actions = [(os.POSIX_SPAWN_OPEN, 0, stdin, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status, _ = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed")

def wall(argv, stdin):
    """Wall time of one run, output to /dev/null."""
    start = time.perf_counter()
    spawn(argv, stdin)
    return time.perf_counter() - start

def peak_memory(argv, stdin):
    """Median of GNU time's maximum resident set size (KiB) over a few runs.
    (The spawning process's own size would leak into its rusage, so time
    measures it from its own small process.)"""
    sizes = []
    for _ in range(15):
        spawn(["/usr/bin/time", "-f", "%M", "-o", memory_file] + argv, stdin)
        sizes.append(int(open(memory_file).read().split()[-1]))
    return statistics.median(sizes)

def paired(ours, theirs, stdin):
    """Median wall times; alternating which goes first, so neither always runs on a warmer machine."""
    times = ([], [])
    for i in range(runs):
        order = (0, 1) if i % 2 == 0 else (1, 0)
        for which in order:
            times[which].append(wall((ours, theirs)[which], stdin))
    return statistics.median(times[0]) * 1e3, statistics.median(times[1]) * 1e3

def row(text, measure, ours, theirs, unit):
    print(f"{text:<16}{measure:<24}{ours:>14,.{unit}f}{theirs:>14,.{unit}f}{ours / theirs:>8.3f}")

print(f"{'text':<16}{'measure':<24}{'primepairs':>14}{'printf':>14}{'ratio':>8}")
for name, text, (ours_count, theirs_count) in (("131,071 bytes", long_text, counts[0:2]), ("Hi", b"Hi", counts[2:4])):
    row(name, "instructions", ours_count, theirs_count, 0)
    row(name, "wall time, median (ms)", *paired([encoder, text], [printf_encoder, text], os.devnull), 3)
    row(name, "peak memory (KiB)", peak_memory([encoder, text], os.devnull),
        peak_memory([printf_encoder, text], os.devnull), 0)
print()
print(f"{'input':<16}{'measure':<24}{'decode':>14}{'plain':>14}{'ratio':>8}")
row("1 line", "instructions", counts[4], counts[5], 0)
row("1 line", "wall time, median (ms)", *paired([decoder], [plain_decoder], line_file), 3)
row("40 lines", "peak memory (KiB)", peak_memory([decoder], lines_file), peak_memory([plain_decoder], lines_file), 0)
print(f"({runs} paired runs each; the line is {os.path.getsize(line_file):,} bytes, the 40 lines "
      f"{os.path.getsize(lines_file):,})")
PYTHON
