#!/usr/bin/env bash
# Builds the Debian packages twice, from copies of the source in two
# different folders, with the same SOURCE_DATE_EPOCH, and compares them
# byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}

for tree in first/primepairs second/elsewhere/src; do
    mkdir -p "$scratch/$tree"
    tar -cf - --exclude=./build --exclude='./build-*' --exclude=./.git . | tar -xf - -C "$scratch/$tree"
    cmake -S "$scratch/$tree" -B "$scratch/$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DPRIMEPAIRS_BUILD_TESTS=OFF >/dev/null
    cmake --build "$scratch/$tree/build" >/dev/null
    (cd "$scratch/$tree/build" && cpack -G DEB >/dev/null)
done

status=0
for deb in "$scratch"/first/primepairs/build/*.deb; do
    other=$scratch/second/elsewhere/src/build/$(basename "$deb")
    if cmp -s "$deb" "$other"; then
        echo "reproducible: $(basename "$deb") $(sha256sum <"$deb" | cut -d' ' -f1) in both builds"
    else
        echo "reproducible: $(basename "$deb") differs: $(sha256sum <"$deb" | cut -d' ' -f1) and $(sha256sum <"$other" | cut -d' ' -f1)" >&2
        status=1
    fi
done
exit $status
