#!/usr/bin/env bash
# Checks what users install: the manual page renders without a warning,
# `cmake --install` lays out bin/ and share/man/, and the Debian package
# holds a program that runs from where dpkg-deb unpacks it.
set -euo pipefail
build=${1:?usage: package.sh BUILD_DIR}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "package: $*" >&2; exit 1; }

programs=(primepairs primepairs-decode)

# groff prints any warning on standard error; -z drops the output.
for program in "${programs[@]}"; do
    warnings=$(groff -man -ww -z "$build/$program.1" 2>&1)
    [ -z "$warnings" ] || fail "the manual page $program.1 has warnings: $warnings"
done
echo "manual pages: render without warnings"

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for program in "${programs[@]}"; do
    [ -x "$scratch/prefix/bin/$program" ] || fail "no bin/$program"
    [ -f "$scratch/prefix/share/man/man1/$program.1" ] || fail "no share/man/man1/$program.1"
done
echo "install: bin/ and share/man/man1/ hold ${programs[*]}"

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(find "$build" -maxdepth 1 -name 'primepairs_*_amd64.deb')
[ -n "$deb" ] || fail "cpack made no primepairs_<version>_amd64.deb"
dpkg-deb -x "$deb" "$scratch/deb"
for program in "${programs[@]}"; do
    page=$scratch/deb/usr/share/man/man1/$program.1.gz
    [ -f "$page" ] || fail "the package has no compressed manual page $program.1.gz"
    gzip -t "$page"
done
line=$("$scratch/deb/usr/bin/primepairs" Hi)
read -ra numbers <<<"$line"
[ ${#numbers[@]} -eq 4 ] || fail "the packaged program printed '$line' for Hi"
text=$(printf '%s\n' "$line" | "$scratch/deb/usr/bin/primepairs-decode")
[ "$text" = Hi ] || fail "the packaged decoder read '$line' as '$text'"
echo "package: $(basename "$deb") runs from its unpacked folder: $line, decoded: $text"
