#!/usr/bin/env bash
# Runs each program beside what it is measured against on the same inputs,
# in one run, and prints the ratios: instructions (callgrind, which has no
# AVX-512, so the decoder runs its AVX2 path), wall time (the median of
# paired runs that alternate which goes first) and peak memory (GNU time's
# maximum resident set size, the median of a few runs).
#   primepairs         against primepairs_printf (printf per number), on the
#                      longest argument Linux passes and on Hi;
#   primepairs-decode  against plain_decode (scanf per number, nothing
#                      checked) on the line of that argument, and against
#                      base64 -d on 50 MB of value lines and a base64 file
#                      of the same size (per byte of encoded text);
#   primepairs-encode  against plain_encode (getline, rand(), printf per
#                      number) on 5 MB (instructions) and 50 MB of random
#                      text lines, and against base64 on the 50 MB;
#   the round trip     encode | decode against base64 | base64 -d on 100 MB,
#                      and each program into a pipe read by cat;
#   one line           the memory of each program on one line of 256 MiB
#                      against one of 1 KiB;
#   the same payload   both programs against base64 and base64 -d on the
#                      same files, what a user waits for (bench/payload.sh).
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
build=$(realpath "$1")
runs=${RUNS:-200}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The longest argument Linux passes, random bytes without the zero.
LC_ALL=C tr -d '\0' </dev/urandom | head -c 131071 >"$work/long" || true
"$build/primepairs" "$(cat "$work/long")" >"$work/line"
for _ in $(seq 40); do cat "$work/line"; done >"$work/lines"
# Random text lines, 0 to 160 bytes of anything but NUL and LF, 100 MB.
python3 - "$work/text100" <<'PYTHON'
import random, sys
r = random.Random(2026)
# NUL and LF become other bytes.
no_nul_or_lf = bytes(range(256)).replace(b"\0", b"\1").replace(b"\n", b"\v")
with open(sys.argv[1], "wb") as out:
    size = 0
    while size < 100 * 1000 * 1000:
        line = r.randbytes(r.randint(0, 160)).translate(no_nul_or_lf) + b"\n"
        out.write(line)
        size += len(line)
PYTHON
head -c 50000000 "$work/text100" >"$work/text"
head -c 5000000 "$work/text" >"$work/text5"
# 50 MB of value lines, whole lines, and a base64 file of the same size.
head -c 5700000 "$work/text" | "$build/primepairs-encode" --seed=1 | head -c 50000000 >"$work/values" || true
sed -i '$d' "$work/values"
head -c $(($(stat -c %s "$work/values") * 3 / 4)) /dev/urandom | base64 >"$work/base64"
# One line of 256 MiB and one of 1 KiB, for each program.
LC_ALL=C tr -d '\0\n' </dev/urandom | head -c 268435456 >"$work/huge_line" || true
printf '\n' >>"$work/huge_line"
head -c 1024 "$work/huge_line" >"$work/small_line"
printf '\n' >>"$work/small_line"
head -c 28000000 "$work/huge_line" | "$build/primepairs-encode" --seed=1 | head -c 268435456 >"$work/huge_values" || true
sed -i 's/ [^ ]*$/ /' "$work/huge_values"
head -c 110 "$work/huge_line" | "$build/primepairs-encode" --seed=1 >"$work/small_values"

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
    "$(instructions /dev/null "$build/primepairs-decode")" "$(instructions /dev/null "$build/primepairs-encode")" \
    <<'PYTHON'
import os, statistics, subprocess, sys, time

build, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
counts = [int(n) for n in sys.argv[4:14]]
path = lambda name: os.path.join(work, name)
long_text = open(path("long"), "rb").read()
memory_file = path("memory")
printer, printf_printer = os.path.join(build, "primepairs"), os.path.join(build, "bench", "primepairs_printf")
decoder, plain_decoder = os.path.join(build, "primepairs-decode"), os.path.join(build, "bench", "plain_decode")
encoder, plain_encoder = os.path.join(build, "primepairs-encode"), os.path.join(build, "bench", "plain_encode")
base64 = "/usr/bin/base64"

def spawn(argv, stdin=os.devnull):
    actions = [(os.POSIX_SPAWN_OPEN, 0, stdin, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status, _ = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed")

def shell(command):
    subprocess.run(["bash", "-c", "set -o pipefail; " + command], check=True, stdout=subprocess.DEVNULL)

def wall(run):
    start = time.perf_counter()
    run()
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

def paired(ours, theirs, n):
    """Median wall times (ms) of two runnables; alternating which goes first,
    so neither always runs on a warmer machine."""
    times = ([], [])
    for i in range(n):
        for which in ((0, 1) if i % 2 == 0 else (1, 0)):
            times[which].append(wall((ours, theirs)[which]))
    return statistics.median(times[0]) * 1e3, statistics.median(times[1]) * 1e3

def paired_spawn(ours, theirs, stdin, n):
    return paired(lambda: spawn(ours, stdin), lambda: spawn(theirs, stdin), n)

def header(first, second, third):
    print()
    print(f"{first:<16}{'measure':<44}{second:>14}{third:>14}{'ratio':>8}")

def row(text, measure, ours, theirs, unit):
    print(f"{text:<16}{measure:<44}{ours:>14,.{unit}f}{theirs:>14,.{unit}f}{ours / theirs:>8.3f}")

def value_bytes(name):
    return os.path.getsize(path(name))

def text_bytes(name):
    data = open(path(name), "rb").read()
    return len(data) - data.count(b"\n")

few = max(runs // 5, 5)
header("text", "primepairs", "printf")
for name, text, (ours, theirs) in (("131,071 bytes", long_text, counts[0:2]), ("Hi", b"Hi", counts[2:4])):
    row(name, "instructions", ours, theirs, 0)
    row(name, "wall time, median (ms)", *paired_spawn([printer, text], [printf_printer, text], os.devnull, runs), 3)
    row(name, "peak memory (KiB)", peak_memory([printer, text], os.devnull), peak_memory([printf_printer, text], os.devnull), 0)

header("input", "decode", "plain")
line_bytes = value_bytes("line")
row("1 line", "instructions", counts[4], counts[5], 0)
row("1 line", "instructions a byte of value text, less start-up", (counts[4] - counts[8]) / line_bytes,
    counts[5] / line_bytes, 2)
row("1 line", "wall time, median (ms)", *paired_spawn([decoder], [plain_decoder], path("line"), runs), 3)
row("40 lines", "peak memory (KiB)", peak_memory([decoder], path("lines")), peak_memory([plain_decoder], path("lines")), 0)

header("input", "decode", "base64 -d")
row(f"{value_bytes('values') / 1e6:.0f} MB", "same encoded size, wall time, median (ms)",
    *paired_spawn([decoder, path("values")], [base64, "-d", path("base64")], os.devnull, few), 1)

header("input", "encode", "plain")
text5 = text_bytes("text5")
row("5 MB of lines", "instructions", counts[6], counts[7], 0)
row("5 MB of lines", "instructions a byte of text, less start-up", (counts[6] - counts[9]) / text5, counts[7] / text5, 2)
row("50 MB of lines", "wall time, median (ms)",
    *paired_spawn([encoder, "--seed=1", path("text")], [plain_encoder, "1"], path("text"), few), 1)
row("50 MB of lines", "peak memory (KiB)", peak_memory([encoder, "--seed=1", path("text")], os.devnull, 5),
    peak_memory([plain_encoder, "1"], path("text"), 5), 0)

header("input", "encode", "base64")
row("50 MB of lines", "wall time, median (ms)",
    *paired_spawn([encoder, "--seed=1", path("text")], [base64, path("text")], os.devnull, few), 1)

header("input", "primepairs", "base64")
text100 = path("text100")
row("100 MB of lines", "round trip, wall time, median (ms)",
    *paired(lambda: shell(f"{encoder} {text100} | {decoder}"), lambda: shell(f"{base64} {text100} | {base64} -d"), few), 1)
row("50 MB of lines", "encode into a pipe, wall time, median (ms)",
    *paired(lambda: shell(f"{encoder} {path('text')} | cat"), lambda: shell(f"{base64} {path('text')} | cat"), few), 1)
row(f"{value_bytes('values') / 1e6:.0f} MB", "decode into a pipe, wall time, median (ms)",
    *paired(lambda: shell(f"{decoder} {path('values')} | cat"), lambda: shell(f"{base64} -d {path('base64')} | cat"), few), 1)

header("input", "256 MiB", "1 KiB")
row("one line", "primepairs-encode, peak memory (KiB)", peak_memory([encoder, path("huge_line")], os.devnull, 3),
    peak_memory([encoder, path("small_line")], os.devnull, 3), 0)
row("one value line", "primepairs-decode, peak memory (KiB)", peak_memory([decoder, path("huge_values")], os.devnull, 3),
    peak_memory([decoder, path("small_values")], os.devnull, 3), 0)
print(f"\n({runs} paired runs of primepairs and of the decoder on one line, {few} of the rest)")
PYTHON

echo
echo "the same payload through each"
RUNS=$(( runs / 5 > 5 ? runs / 5 : 5 )) bench/payload.sh "$build"
