#!/usr/bin/env bash
# Runs each program beside its baseline on the same inputs and prints the
# ratios: instructions (callgrind), wall time (paired, alternating runs) and
# peak memory (GNU time's maximum resident set size).
#   primepairs         against primepairs_printf (printf per number), on the
#                      longest argument Linux passes and on Hi;
#   primepairs-decode  against plain_decode (scanf per number, nothing
#                      checked), on the line of that argument and, for
#                      memory, on 40 such lines;
#   primepairs-encode  against plain_encode (getline, the draws, printf per
#                      number) on 50 MB of random text lines, instructions
#                      counted on its first 5 MB (callgrind would take half
#                      an hour on the baseline's whole);
#   both encoders      against draws_floor, which reads the same input and
#                      makes the same rand() calls and nothing else; and
#                      primepairs-encode's memory on one line of 256 MiB
#                      against one of 1 KiB.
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
# Random text lines, 0 to 160 bytes of anything but NUL and LF, 50 MB.
python3 - "$work/text" <<'PYTHON'
import random, sys
r = random.Random(2026)
# NUL and LF become other bytes.
no_nul_or_lf = bytes(range(256)).replace(b"\0", b"\1").replace(b"\n", b"\v")
with open(sys.argv[1], "wb") as out:
    size = 0
    while size < 50 * 1000 * 1000:
        line = r.randbytes(r.randint(0, 160)).translate(no_nul_or_lf) + b"\n"
        out.write(line)
        size += len(line)
PYTHON
head -c 5000000 "$work/text" >"$work/text5"
LC_ALL=C tr -d '\0\n' </dev/urandom | head -c 268435456 >"$work/huge_line" || true
printf '\n' >>"$work/huge_line"
head -c 1024 "$work/huge_line" >"$work/small_line"
printf '\n' >>"$work/small_line"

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
    "$(instructions "$work/text5" "$build/primepairs-encode" --seed=1)" \
    "$(instructions "$work/text5" "$build/bench/plain_encode" 1)" \
    "$(instructions "$work/text5" "$build/bench/draws_floor" 1)" \
    "$(instructions "$work/long" "$build/bench/draws_floor" 1)" \
    <<'PYTHON'
import os, statistics, sys, time

build, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
counts = [int(n) for n in sys.argv[4:14]]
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

def peak_memory(argv, stdin, repeats=15):
    """Median of GNU time's maximum resident set size (KiB) over a few runs.
    (The spawning process's own size would leak into its rusage, so time
    measures it from its own small process.)"""
    sizes = []
    for _ in range(repeats):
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
    print(f"{text:<16}{measure:<40}{ours:>14,.{unit}f}{theirs:>14,.{unit}f}{ours / theirs:>8.3f}")

print(f"{'text':<16}{'measure':<40}{'primepairs':>14}{'printf':>14}{'ratio':>8}")
for name, text, (ours_count, theirs_count) in (("131,071 bytes", long_text, counts[0:2]), ("Hi", b"Hi", counts[2:4])):
    row(name, "instructions", ours_count, theirs_count, 0)
    row(name, "wall time, median (ms)", *paired([encoder, text], [printf_encoder, text], os.devnull), 3)
    row(name, "peak memory (KiB)", peak_memory([encoder, text], os.devnull),
        peak_memory([printf_encoder, text], os.devnull), 0)
print()
print(f"{'input':<16}{'measure':<40}{'decode':>14}{'plain':>14}{'ratio':>8}")
row("1 line", "instructions", counts[4], counts[5], 0)
row("1 line", "wall time, median (ms)", *paired([decoder], [plain_decoder], line_file), 3)
row("40 lines", "peak memory (KiB)", peak_memory([decoder], lines_file), peak_memory([plain_decoder], lines_file), 0)
print(f"({runs} paired runs each; the line is {os.path.getsize(line_file):,} bytes, the 40 lines "
      f"{os.path.getsize(lines_file):,})")

text_file, text5_file = os.path.join(work, "text"), os.path.join(work, "text5")
huge_file, small_file = os.path.join(work, "huge_line"), os.path.join(work, "small_line")
line_encoder = os.path.join(build, "primepairs-encode")
plain_encoder = os.path.join(build, "bench", "plain_encode")
encode_runs = max(runs // 100, 5)
print()
print(f"{'input':<16}{'measure':<40}{'encode':>14}{'plain':>14}{'ratio':>8}")
row("5 MB of lines", "instructions", counts[6], counts[7], 0)
saved_runs, runs = runs, encode_runs
row("50 MB of lines", "wall time, median (ms)", *paired([line_encoder, "--seed=1"], [plain_encoder, "1"], text_file), 1)
runs = saved_runs
row("50 MB of lines", "peak memory (KiB)", peak_memory([line_encoder, "--seed=1"], text_file, 5),
    peak_memory([plain_encoder, "1"], text_file, 5), 0)
print()
print(f"{'input':<16}{'measure':<40}{'encoder':>14}{'floor':>14}{'ratio':>8}")
text5_bytes = os.path.getsize(text5_file)
text5_bytes -= open(text5_file, "rb").read().count(b"\n")
row("5 MB of lines", "primepairs-encode, instructions a byte", counts[6] / text5_bytes, counts[8] / text5_bytes, 2)
row("131,071 bytes", "primepairs, instructions a byte", counts[0] / len(long_text), counts[9] / len(long_text), 2)
print()
print(f"{'input':<16}{'measure':<40}{'256 MiB':>14}{'1 KiB':>14}{'ratio':>8}")
row("one line", "peak memory (KiB)", peak_memory([line_encoder], huge_file, 3),
    peak_memory([line_encoder], small_file, 3), 0)
print(f"({encode_runs} paired runs of the encoders on 50 MB; the floor reads the same input and draws alone)")
PYTHON
