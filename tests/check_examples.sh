#!/usr/bin/env bash
# Runs every example of the README, the documents in docs/ and the manual
# pages as printed, and compares what it prints with what they show: each
# "$ command" in a plain ``` block of a Markdown file or an .EX block of a
# page, run by bash in a
# scratch folder with the built programs first on PATH, standard error
# merged into standard output.  Where the numbers come from the clock
# (primepairs, or primepairs-encode without --seed, last in a pipeline),
# the shown and the printed lines must decode to the same bytes.  The
# README's C program is compiled against the library and must decode as
# primepairs-decode does, a long line that turns bad included.  The pages'
# dates must be the release's, as the CHANGELOG gives it.
#   check_examples.sh BIN_DIR SOURCE_DIR VERSION CC CFLAGS... -- LIBRARY
set -euo pipefail
bin=$(realpath "$1")
source_dir=$(realpath "$2")
version=$3
cc=$4
shift 4
cflags=()
while [ "$1" != -- ]; do
    cflags+=("$1")
    shift
done
library=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export PATH="$bin:$PATH" LC_ALL=C
failures=0
checked=0
fail() {
    echo "examples: $*" >&2
    failures=$((failures + 1))
}

# The files the examples name.
cd "$scratch"
printf 'Notes\nwith a second line\n' >notes.txt

clock_drawn() {
    local last=${1##*|}
    last=${last# }
    [[ ($last == "primepairs "* || $last == "primepairs-encode"*) && $last != *--seed* ]]
}

# Checks one command against the output shown for it.
check() {
    local where=$1 command=$2 shown=$3 printed
    printed=$(bash -c "$command" 2>&1; echo x)
    printed=${printed%x}
    checked=$((checked + 1))
    [ "$printed" = "$shown" ] && return
    if clock_drawn "$command"; then
        local shown_text printed_text
        shown_text=$(printf '%s' "$shown" | primepairs-decode 2>&1 | od -c) || shown_text="(refused)"
        printed_text=$(printf '%s' "$printed" | primepairs-decode 2>&1 | od -c) || printed_text="(not decoded)"
        [ "$shown_text" != "$printed_text" ] || return 0
    fi
    fail "$where: \$ $command"$'\n'"shows:"$'\n'"$shown"$'\n'"prints:"$'\n'"$printed"
}

# Reads example blocks on standard input, one line each, with a line
# "@@END" after each block, and checks each command in them.
check_blocks() {
    local where=$1 line command="" shown="" in_command=false
    while IFS= read -r line; do
        if [[ $line == '$ '* || $line == @@END ]]; then
            if $in_command; then
                check "$where" "$command" "$shown"
            fi
            in_command=false
            if [[ $line == '$ '* ]]; then
                command=${line#\$ }
                shown=""
                in_command=true
            fi
        elif $in_command; then
            shown+="$line"$'\n'
        fi
    done
}

# The plain ``` blocks of the README and of docs/.
for markdown in "$source_dir"/README.md "$source_dir"/docs/*.md; do
    [ -f "$markdown" ] || continue
    check_blocks "${markdown#"$source_dir"/}" < <(awk '/^```$/ { inside = !inside; if (!inside) print "@@END"; next } inside' \
        "$markdown")
done

# The pages' .EX blocks, their escapes undone.
for page in "$source_dir"/docs/*.1.in; do
    check_blocks "$(basename "$page" .in)" < <(sed -n '/^\.EX$/,/^\.EE$/p' "$page" |
        sed -e 's/^\.EX$//' -e 's/^\.EE$/@@END/' -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\(dq/"/g' \
            -e 's/\\e/\\/g' -e 's/\\&//g' | grep -v '^$')
done

# The pages carry the release's date.
release_date=$(sed -n "s/^## \\[$version\\] - \\([0-9-]*\\)\$/\\1/p" "$source_dir/CHANGELOG.md")
[ -n "$release_date" ] || fail "CHANGELOG.md has no dated entry for $version"
for page in "$source_dir"/docs/*.1.in; do
    page_date=$(sed -n 's/^\.TH [^ ]* 1 \([0-9-]*\) .*/\1/p' "$page")
    [ "$page_date" = "$release_date" ] || fail "$(basename "$page" .in) is dated $page_date, not $release_date"
done

# The README's C program, against primepairs-decode: good lines, bad ones,
# and a line whose text outgrows its hold before it turns bad.
awk '/^```c$/ { inside = 1; next } /^```$/ { inside = 0 } inside' "$source_dir/README.md" >example.c
"$cc" -std=c99 -o example example.c "${cflags[@]}" "$library"
good=$(printf 'x%.0s' $(seq 1 70000) | primepairs-encode --seed=3)
{
    printf '1656 792 735 210\n72 144\n'
    printf '%s' "$good"
    printf '72 144\n1656 792\n'
} >lines
./example <lines >example.out 2>/dev/null || true
primepairs-decode lines >decode.out 2>/dev/null || true
checked=$((checked + 1))
cmp -s example.out decode.out || fail "the README's C program writes other bytes than primepairs-decode"

if [ "$failures" -ne 0 ]; then
    echo "examples: $failures of $checked differ from what they show" >&2
    exit 1
fi
echo "examples: all $checked run as printed"
