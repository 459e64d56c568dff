#!/usr/bin/env bash
# Runs the cross-compiled primepairs.exe under Wine, in a folder that holds
# .txt files, so that a start-up that expanded "*.txt" would be caught.
set -euo pipefail
exe=$(realpath "${1:?usage: windows.sh PRIMEPAIRS_EXE}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export WINEDEBUG=-all WINEPREFIX="$scratch/wine"
cd "$scratch"
touch notes.txt readme.txt todo.txt

fail() { echo "windows: $*" >&2; exit 1; }
primes=" 2 3 5 7 11 13 17 19 23 29 "

# Standard output is CR LF in text mode on Windows: the platform's own.
run() { wine "$exe" "$@" 2>/dev/null </dev/null; }

status=0
out=$(run '*.txt') || status=$?
[ "$status" -eq 0 ] || fail "'*.txt' exited $status"
out=${out%$'\r'}
read -ra numbers <<<"$out"
[ ${#numbers[@]} -eq 10 ] || fail "'*.txt' printed '$out', not ten numbers"
bytes=(42 46 116 120 116) # * . t x t
for j in 0 1 2 3 4; do
    first=${numbers[2 * j]} second=${numbers[2 * j + 1]} byte=${bytes[j]}
    [ $((first % byte)) -eq 0 ] && [ $((second % byte)) -eq 0 ] ||
        fail "pair $j ($first $second) is not of byte $byte: was the text expanded?"
    [[ $primes == *" $((first / byte)) "* && $primes == *" $((second / byte)) "* ]] ||
        fail "pair $j ($first $second) is not byte $byte times table primes"
    [ "$first" -ne "$second" ] || fail "pair $j has equal primes"
done
echo "windows: '*.txt' taken as given: $out"

status=0
out=$(run) || status=$?
[ "$status" -eq 1 ] || fail "no text exited $status, not 1"
[ "$out" = $'Give me a string\r' ] || fail "no text printed '$out'"
echo "windows: no text prints the prompt, status 1"

status=0
out=$(run '' | od -An -c | tr -s ' ') || status=$?
[ "$status" -eq 0 ] || fail "empty text exited $status"
[ "$out" = ' \r \n' ] || fail "empty text printed '$out', not the line end alone"
echo "windows: empty text prints the line end alone"
