#!/usr/bin/env bash
# Runs the programs under memcheck on the inputs that matter; any invalid
# access, use of an uninitialised byte or unreleased block fails.
#   valgrind.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: valgrind.sh BUILD_DIR}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The longest argument Linux passes, of random nonzero bytes; head closing
# the pipe early is expected.
longest=$(LC_ALL=C tr -d '\0\n' </dev/urandom | head -c 131071 || true)

check() {
    local name=$1 expected_status=$2 input=$3
    shift 3
    local status=0
    valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
        --errors-for-leak-kinds=all "$@" <"$input" >/dev/null 2>"$scratch/err" || status=$?
    if [ "$status" -ne "$expected_status" ]; then
        echo "valgrind: $name: status $status, expected $expected_status" >&2
        cat "$scratch/err" >&2
        return 1
    fi
    echo "valgrind: $name: clean"
}

check "short text" 0 /dev/null "$build/primepairs" Hi
check "empty text" 0 /dev/null "$build/primepairs" ""
check "no text" 1 /dev/null "$build/primepairs"
check "longest text" 0 /dev/null "$build/primepairs" "$longest"

"$build/primepairs" "$longest" >"$scratch/long"
printf '144 216\n\n-46 -69\r\n144 216 0 5\n72 x\n4294968952 2\n-' >"$scratch/mixed"
check "decode the longest line" 0 "$scratch/long" "$build/primepairs-decode"
check "decode good and refused lines" 1 "$scratch/mixed" "$build/primepairs-decode"
# Short lines, which the vector path takes a block at a time, one refused among them.
for i in $(seq 200); do
    [ "$i" -eq 100 ] && printf '6 6\n'
    printf '144 216 \n-46 -69\n\n'
done >"$scratch/short"
check "decode short lines" 1 "$scratch/short" "$build/primepairs-decode"
check "decode a missing file" 1 /dev/null "$build/primepairs-decode" "$scratch/missing"
check "decode --help" 0 /dev/null "$build/primepairs-decode" --help

printf 'Hi\nthere\r\n\nno final newline' >"$scratch/text"
printf 'good\nbad\0line\n\0\nlast\n' >"$scratch/nul"
check "encode lines" 0 "$scratch/text" "$build/primepairs-encode" --seed=1
check "encode the longest line, two files and standard input" 0 "$scratch/text" "$build/primepairs-encode" \
    "$scratch/long" - "$scratch/text"
for _ in $(seq 200); do printf 'H\n\nab\nlonger than eight\n'; done >"$scratch/short_text"
check "encode short lines" 0 "$scratch/short_text" "$build/primepairs-encode" --seed=1
check "encode lines with NUL bytes" 0 "$scratch/nul" "$build/primepairs-encode"
check "encode -z" 0 "$scratch/nul" "$build/primepairs-encode" -z
check "encode a missing file" 1 /dev/null "$build/primepairs-encode" "$scratch/missing"
check "encode a bad seed" 2 /dev/null "$build/primepairs-encode" --seed=x
