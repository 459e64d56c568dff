#!/usr/bin/env bash
# Runs primepairs and its printf-per-number baseline side by side on the same
# texts and prints the ratios: instructions (callgrind), wall time (paired,
# alternating runs) and peak memory (GNU time's maximum resident set size).
#
#   bench/compare.sh [PROGRAM BASELINE]
#
# Builds the bench preset first when given no programs.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -eq 0 ]; then
    cmake --preset bench >/dev/null
    cmake --build --preset bench >/dev/null
    set -- build/bench/primepairs build/bench/bench/primepairs_printf
fi
program=$1
baseline=$2
runs=${RUNS:-200}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The longest argument Linux passes, random bytes without the zero.
LC_ALL=C tr -d '\0' </dev/urandom | head -c 131071 >"$work/long" || true

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

python3 - "$program" "$baseline" "$work/long" "$runs" \
    "$(instructions "$program" "$(cat "$work/long")")" "$(instructions "$baseline" "$(cat "$work/long")")" \
    "$(instructions "$program" Hi)" "$(instructions "$baseline" Hi)" <<'PYTHON'
import os, statistics, sys, time

program, baseline, text_file, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
counts = [int(n) for n in sys.argv[5:9]]
long_text = open(text_file, "rb").read()
memory_file = text_file + ".memory"

def spawn(argv):
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)])
    _, status, _ = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv} failed")

def run(path, text):
    """Wall time of one run, output to /dev/null."""
    start = time.perf_counter()
    spawn([path, text])
    return time.perf_counter() - start

def peak_memory(path, text):
    """Median of GNU time's maximum resident set size (KiB) over a few runs.
    (The spawning process's own size would leak into its rusage, so time
    measures it from its own small process.)"""
    sizes = []
    for _ in range(15):
        spawn(["/usr/bin/time", "-f", "%M", "-o", memory_file, path, text])
        sizes.append(int(open(memory_file).read().split()[-1]))
    return statistics.median(sizes)

def paired(text):
    ours, theirs = [], []
    for i in range(runs):
        # Alternate which goes first, so neither always runs on a warmer machine.
        pair = [(program, ours), (baseline, theirs)]
        for path, sink in pair if i % 2 == 0 else reversed(pair):
            sink.append(run(path, text))
    return ours, theirs

print(f"{'text':<16}{'measure':<24}{'primepairs':>14}{'printf':>14}{'ratio':>8}")
def row(text, measure, ours, theirs, unit):
    print(f"{text:<16}{measure:<24}{ours:>14,.{unit}f}{theirs:>14,.{unit}f}{ours / theirs:>8.3f}")

for name, text, (ours_count, theirs_count) in (("131,071 bytes", long_text, counts[0:2]), ("Hi", b"Hi", counts[2:4])):
    ours, theirs = paired(text)
    row(name, "instructions", ours_count, theirs_count, 0)
    row(name, "wall time, median (ms)", statistics.median(ours) * 1e3, statistics.median(theirs) * 1e3, 3)
    row(name, "peak memory (KiB)", peak_memory(program, text), peak_memory(baseline, text), 0)
print(f"({runs} paired runs each)")
PYTHON
