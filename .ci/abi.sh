#!/usr/bin/env bash
# Holds the shared library's ABI to the last release's, as recorded in
# cmake/releases.txt: that release's library is built from its commit, with
# debug information, and libabigail's abidiff compares the two through the
# public headers.  A change that may break a caller (a function or variable
# gone, a public type changed) fails unless the SONAME moved; a function
# added does not.  A release from before the shared library is built from
# its sources with today's version script, as it would have been shipped.
#   abi.sh BUILD_DIR    (a build with debug information, RelWithDebInfo)
set -euo pipefail
build=$(realpath "${1:?usage: abi.sh BUILD_DIR}")
source_dir=$(realpath "$(dirname "$0")/..")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "abi: $*" >&2; exit 1; }

read -r version commit < <(grep -v '^#' "$source_dir/cmake/releases.txt" | tail -1)
if ! git -C "$source_dir" cat-file -e "$commit^{commit}" 2>/dev/null &&
    [ "$(git -C "$source_dir" rev-parse --is-shallow-repository)" = true ]; then
    git -C "$source_dir" fetch --quiet --unshallow || true
fi
git -C "$source_dir" cat-file -e "$commit^{commit}" 2>/dev/null ||
    fail "release $version's commit $commit is not in this clone: the check needs the history"
old=$scratch/old
mkdir -p "$old"
git -C "$source_dir" archive "$commit" | tar -x -C "$old"
cmake -S "$old" -B "$old/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRIMEPAIRS_BUILD_TESTS=OFF >/dev/null
if grep -q 'primepairs_shared' "$old/CMakeLists.txt"; then
    cmake --build "$old/build" --target primepairs_shared >/dev/null
    old_library=$(realpath "$old/build/libprimepairs.so")
else
    old_library=$old/build/libprimepairs.so
    c++ -std=c++20 -O2 -g -fPIC -shared -o "$old_library" -I "$old/include" -I "$old/build/include" \
        -I "$old/src/lib" "$old"/src/lib/*.cpp "-Wl,--version-script=$source_dir/cmake/primepairs.map" \
        -Wl,-soname,libprimepairs.so.1
fi
new_library=$(realpath "$build/libprimepairs.so")

soname() { readelf -d "$1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p'; }
old_soname=$(soname "$old_library")
new_soname=$(soname "$new_library")
status=0
report=$(abidiff --no-added-syms --headers-dir1 "$old/include" --headers-dir2 "$source_dir/include" \
    "$old_library" "$new_library") || status=$?
[ -z "$report" ] || echo "$report" | sed 's/^/abi: /'
if [ $((status & 3)) -ne 0 ]; then
    fail "abidiff could not compare the libraries (status $status)"
fi
if [ $((status & 12)) -ne 0 ]; then
    [ "$old_soname" != "$new_soname" ] ||
        fail "the ABI changed from $version ($old_soname) and the SONAME did not move"
    echo "abi: the ABI changed from $version, and the SONAME moved from $old_soname to $new_soname"
    exit 0
fi
echo "abi: $new_soname keeps the ABI of $version ($old_soname): nothing removed or changed"
