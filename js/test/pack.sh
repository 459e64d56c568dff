#!/usr/bin/env bash
# npm pack makes the package a tarball that installs into an empty project
# with no network, and works from there.
#   pack.sh PACKAGE_DIR
set -euo pipefail
package=$(realpath "${1:?usage: pack.sh PACKAGE_DIR}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "pack: $*" >&2; exit 1; }

tarball=$(cd "$scratch" && npm pack --silent "$package")
listing=$(tar -tzf "$scratch/$tarball" | sort | tr '\n' ' ')
expected="package/LICENSE package/README.md package/index.d.ts package/index.js package/package.json package/wasm.js "
[ "$listing" = "$expected" ] || fail "$tarball holds '$listing'"

mkdir "$scratch/project"
cd "$scratch/project"
printf '{"name": "empty", "version": "1.0.0", "private": true}\n' >package.json
npm install --offline --no-audit --no-fund --silent "$scratch/$tarball" ||
    fail "$tarball did not install with no network"
out=$(node --input-type=module -e "
import { encode, decode, Random } from 'primepairs';
const line = encode('Hi\n', { seed: 1 });
process.stdout.write(line + new TextDecoder().decode(decode(line).bytes) + new Random(1).next() + '\n');
")
[ "$out" = $'504 1224 1995 1365 \nHi\n1804289383' ] || fail "the installed package printed '$out'"
echo "pack: $tarball ($(stat -c %s "$scratch/$tarball") bytes) installs with no network and runs: $out" | tr '\n' ' '
echo
