#!/usr/bin/env bash
# Runs the cross-compiled programs under Wine, in a folder that holds .txt
# files, so that a start-up that expanded "*.txt" would be caught; then
# decodes lines back into their exact bytes.
#   windows.sh DIR [LINUX_ENCODER]
# (DIR holds primepairs.exe, primepairs-decode.exe and primepairs-encode.exe;
# given the Linux build's primepairs-encode, the two must print the same
# lines for the same seeds.)
set -euo pipefail
dir=$(realpath "${1:?usage: windows.sh DIR [LINUX_ENCODER]}")
linux_encoder=${2:+$(realpath "$2")}
exe=$dir/primepairs.exe
decode_exe=$dir/primepairs-decode.exe
encode_exe=$dir/primepairs-encode.exe
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export WINEDEBUG=-all WINEPREFIX="$scratch/wine"
cd "$scratch"
touch notes.txt readme.txt todo.txt

fail() { echo "windows: $*" >&2; exit 1; }
primes=" 2 3 5 7 11 13 17 19 23 29 "

# Standard output is CR LF in text mode on Windows: the platform's own.
run() { wine "$exe" "$@" 2>/dev/null </dev/null; }
decode() { wine "$decode_exe" "$@" 2>/dev/null; }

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

# The decoder writes bytes, not text: LF stays LF and no byte is translated.
text='Hello, world! *.txt'
status=0
out=$(run "$text" | decode | od -An -c | tr -s ' ') || status=$?
expected=$(printf '%s\n' "$text" | od -An -c | tr -s ' ')
[ "$status" -eq 0 ] || fail "primepairs.exe | primepairs-decode.exe exited $status"
[ "$out" = "$expected" ] || fail "the round trip gave '$out', not '$expected'"
echo "windows: primepairs.exe '$text' | primepairs-decode.exe gives the text back"

# Every byte value, as a line of byte times 2 and 3 in CR LF, read from a file.
line=''
for b in $(seq 1 255); do
    c=$((b < 128 ? b : b - 256))
    line+="$((c * 2)) $((c * 3)) "
done
printf '%s\r\n' "$line" >every.txt
status=0
decode every.txt <&- >every.out || status=$?
[ "$status" -eq 0 ] || fail "decoding every byte value exited $status"
for b in $(seq 1 255); do printf "\\$(printf %03o "$b")"; done >every.expected
printf '\n' >>every.expected
cmp every.out every.expected || fail "every byte value did not come back exactly"
echo "windows: every byte value 1 to 255 comes back exactly"

status=0
err=$(printf '144 216 0 5\r\n' | wine "$decode_exe" 2>&1 >/dev/null) || status=$?
[ "$status" -eq 1 ] || fail "a refused line exited $status, not 1"
[[ $err == *"primepairs-decode: -:1: pair 2 (0 5): a number is zero"* ]] || fail "a refused line said '$err'"
echo "windows: a refused line is named, status 1"

# A file holding every byte value 0 to 255, NUL and LF among them, CR LF
# lines, and no final newline, through both programs and back, exactly.
for b in $(seq 0 255); do printf "\\$(printf %03o "$b")"; done >bytes.txt
printf '\r\nsecond line\r\n\r\nno final newline' >>bytes.txt
status=0
wine "$encode_exe" bytes.txt 2>/dev/null </dev/null >bytes.encoded || status=$?
[ "$status" -eq 0 ] || fail "encoding every byte value exited $status"
wine "$decode_exe" bytes.encoded 2>/dev/null </dev/null >bytes.out || status=$?
[ "$status" -eq 0 ] || fail "decoding the encoded file exited $status"
cmp bytes.out bytes.txt || fail "a file through primepairs-encode.exe and primepairs-decode.exe did not come back"
echo "windows: every byte value 0 to 255, CR LF lines and no final newline come back exactly"

# A file name outside the ANSI code page is opened by its wide name.
name='名前-ünï.txt'
cp bytes.txt "$name"
status=0
wine "$encode_exe" "$name" 2>encode.err </dev/null >named.encoded || status=$?
[ "$status" -eq 0 ] || fail "encoding '$name' exited $status: $(cat encode.err)"
wine "$decode_exe" named.encoded 2>/dev/null </dev/null | cmp - bytes.txt || fail "'$name' did not come back"
status=0
err=$(wine "$decode_exe" "missing-$name" 2>&1 >/dev/null </dev/null) || status=$?
[ "$status" -eq 1 ] && [[ $err == *"missing-$name"* ]] || fail "a missing '$name' said '$err', status $status"
echo "windows: a file named '$name' is opened, and named in messages, by its Unicode name"

status=0
out=$(printf 'Hi\n' | wine "$encode_exe" --seed=1 2>/dev/null | od -An -c | tr -s ' ') || status=$?
[ "$status" -eq 0 ] || fail "primepairs-encode.exe --seed=1 exited $status"
[[ $out != *'\r'* && $out == *' \n' ]] || fail "primepairs-encode.exe wrote '$out': its lines must end in LF alone"
echo "windows: primepairs-encode.exe writes its lines with LF alone, as primepairs-decode.exe writes bytes"

# A reader that goes away ends the writer quietly, as SIGPIPE ends it on Linux.
head -c 3000000 /dev/urandom >big.bin
{
    gone=0
    wine "$encode_exe" big.bin </dev/null 2>gone.err || gone=$?
    echo "$gone" >gone.status
} | head -c 20 >/dev/null
# (Wine may add lines of its own on standard error: only the program's count.)
[ "$(cat gone.status)" = 141 ] && ! grep -q primepairs-encode gone.err ||
    fail "a reader gone away ended primepairs-encode.exe with status $(cat gone.status), saying '$(cat gone.err)'"
echo "windows: a reader gone away ends primepairs-encode.exe quietly, status 141"

# Threads: each count gives one thread's bytes, read from a file and
# through a pipe, in pieces of the programs' own size and in small ones.
head -c 2000000 /dev/urandom >threads.bin
wine "$encode_exe" -T1 --seed=5 threads.bin </dev/null 2>/dev/null >threads.one
for threads in "-T2" "-T3 ---piece-size=1000"; do
    # shellcheck disable=SC2086 # two words
    wine "$encode_exe" $threads --seed=5 threads.bin </dev/null 2>/dev/null | cmp - threads.one ||
        fail "primepairs-encode.exe $threads wrote other lines than with one thread"
    # shellcheck disable=SC2086
    wine "$decode_exe" $threads threads.one </dev/null 2>/dev/null | cmp - threads.bin ||
        fail "primepairs-decode.exe $threads did not give a file back"
    # shellcheck disable=SC2086
    cat threads.one | wine "$decode_exe" $threads 2>/dev/null | cmp - threads.bin ||
        fail "primepairs-decode.exe $threads did not give a pipe's lines back"
done
echo "windows: with 2 and 3 threads, files and pipes come back as with one"

if [ -n "$linux_encoder" ]; then
    for seed in 0 1 2147483648 4294967295; do
        wine "$encode_exe" --seed=$seed bytes.txt 2>/dev/null </dev/null >seeded.windows
        "$linux_encoder" --seed=$seed bytes.txt >seeded.linux
        cmp seeded.windows seeded.linux || fail "--seed=$seed draws other primes on Windows than on Linux"
    done
    echo "windows: primepairs-encode.exe --seed=N prints what the Linux build prints, for N = 0, 1, 2^31, 2^32-1"
fi
