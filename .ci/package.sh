#!/usr/bin/env bash
# Checks what users install: the manual page renders without a warning,
# `cmake --install` lays out bin/ and share/man/, and the Debian package
# holds a program that runs from where dpkg-deb unpacks it.
set -euo pipefail
build=${1:?usage: package.sh BUILD_DIR}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "package: $*" >&2; exit 1; }

# groff prints any warning on standard error; -z drops the output.
warnings=$(groff -man -ww -z "$build/primepairs.1" 2>&1)
[ -z "$warnings" ] || fail "the manual page has warnings: $warnings"
echo "manual page: renders without warnings"

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
[ -x "$scratch/prefix/bin/primepairs" ] || fail "no bin/primepairs"
[ -f "$scratch/prefix/share/man/man1/primepairs.1" ] || fail "no share/man/man1/primepairs.1"
echo "install: bin/primepairs and share/man/man1/primepairs.1"

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(find "$build" -maxdepth 1 -name 'primepairs_*_amd64.deb')
[ -n "$deb" ] || fail "cpack made no primepairs_<version>_amd64.deb"
dpkg-deb -x "$deb" "$scratch/deb"
[ -f "$scratch/deb/usr/share/man/man1/primepairs.1.gz" ] || fail "the package has no compressed manual page"
gzip -t "$scratch/deb/usr/share/man/man1/primepairs.1.gz"
line=$("$scratch/deb/usr/bin/primepairs" Hi)
read -ra numbers <<<"$line"
[ ${#numbers[@]} -eq 4 ] || fail "the packaged program printed '$line' for Hi"
echo "package: $(basename "$deb") runs from its unpacked folder: $line"
