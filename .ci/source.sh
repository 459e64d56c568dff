#!/usr/bin/env bash
# Makes the source tarball, checks that it holds no .git or build folder,
# and runs the README's test command in it, unpacked in a scratch folder:
# the tarball must build and pass on its own.
#   source.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:?usage: source.sh BUILD_DIR}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "source: $*" >&2; exit 1; }

rm -f "$build"/primepairs-*.tar.gz
(cd "$build" && cpack --config CPackSourceConfig.cmake -G TGZ >/dev/null)
tarball=$(find "$build" -maxdepth 1 -name 'primepairs-*.tar.gz')
[ -n "$tarball" ] || fail "cpack made no source tarball"
listing=$(tar -tzf "$tarball")
if grep -qE '(^|/)(\.git|build|build-[^/]*)/' <<<"$listing"; then
    fail "the tarball holds a .git or build folder: $(grep -E '(^|/)(\.git|build|build-[^/]*)/' <<<"$listing" | head -3)"
fi
echo "source: $(basename "$tarball"), $(wc -l <<<"$listing") entries, no .git or build folder"

tar -xzf "$tarball" -C "$scratch"
cd "$scratch"/primepairs-*/
cmake --workflow --preset release >"$scratch/log" 2>&1 || { tail -40 "$scratch/log"; fail "the README's test command failed in the unpacked tarball"; }
echo "source: the README's test command passes in the unpacked tarball: $(grep -E 'tests passed' "$scratch/log")"
