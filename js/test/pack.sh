#!/usr/bin/env bash
# npm pack makes the package a tarball, of the project's version, that
# installs into an empty project with no network and works from there:
# from import and from require, and its types check with Node's types
# alone (no DOM) and with the DOM's, strict, with exactOptionalPropertyTypes
# and without.  TypeScript and @types/node come from
# js/browser's lockfile (npm ci --prefix js/browser).
#   pack.sh PACKAGE_DIR VERSION TOOLS_NODE_MODULES
set -euo pipefail
package=$(realpath "${1:?usage: pack.sh PACKAGE_DIR VERSION TOOLS_NODE_MODULES}")
version=${2:?usage: pack.sh PACKAGE_DIR VERSION TOOLS_NODE_MODULES}
tools=$(realpath "${3:?usage: pack.sh PACKAGE_DIR VERSION TOOLS_NODE_MODULES}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "pack: $*" >&2; exit 1; }
[ -x "$tools/.bin/tsc" ] && [ -d "$tools/@types/node" ] || fail "no TypeScript in $tools: npm ci --prefix js/browser"

tarball=$(cd "$scratch" && npm pack --silent "$package")
[ "$tarball" = "primepairs-$version.tgz" ] || fail "the tarball is $tarball, not of version $version"
listing=$(tar -tzf "$scratch/$tarball" | sort | tr '\n' ' ')
expected="package/LICENSE package/README.md package/global.d.ts package/global.js package/index.cjs package/index.d.cts package/index.d.ts package/index.js package/package.json package/wasm.js "
[ "$listing" = "$expected" ] || fail "$tarball holds '$listing'"

# A default project: CommonJS, as npm init makes it.
mkdir "$scratch/project"
cd "$scratch/project"
printf '{"name": "empty", "version": "1.0.0", "private": true}\n' >package.json
npm install --offline --no-audit --no-fund --silent "$scratch/$tarball" ||
    fail "$tarball did not install with no network"
check='const line = encode("Hi\n", { seed: 1 });
process.stdout.write(line + new TextDecoder().decode(decode(line).bytes) + new Random(1).next() + "\n");'
expected_out=$'504 1224 1995 1365 \nHi\n1804289383'
out=$(node --input-type=module -e "import { encode, decode, Random } from 'primepairs'; $check")
[ "$out" = "$expected_out" ] || fail "the installed package, imported, printed '$out'"
out=$(node --input-type=commonjs -e "const { encode, decode, Random } = require('primepairs'); $check" 2>&1)
[ "$out" = "$expected_out" ] || fail "the installed package, required, printed '$out'"
out=$(node --input-type=commonjs -e "require('primepairs/global.js'); const { encode, decode, Random } = primepairs; $check" 2>&1)
[ "$out" = "$expected_out" ] || fail "the installed package's classic script printed '$out'"

# Its types, used as a program would, from an ES module and from CommonJS.
cat >check.mts <<'TS'
import { encode, encodeBytes, decode, EncoderStream, DecoderStream, Random, findSeeds, moduleMemory, type Refusal, type SearchResult } from 'primepairs';
const line: string = encode('Hi\n', { seed: 1, zero: false });
const bytes: Uint8Array = encodeBytes(new DataView(new ArrayBuffer(4)), { seed: 2 });
const refusals: Refusal[] = decode(new Uint16Array(2), { zero: true }).refusals;
const out: ReadableStream<Uint8Array> = new ReadableStream<Uint8Array | string>()
  .pipeThrough(new EncoderStream({ seed: 7 }))
  .pipeThrough(new DecoderStream({ onRefusal: (at: number, why: string) => void [at, why] }));
const drawn: number = new Random(1).next() + moduleMemory();
// @ts-expect-error: options are named as the package names them
encode('x', { Seed: 7 });
const found = await findSeeds(line, {
  since: new Date(0), until: 2 ** 20, keep: 3, signal: new AbortController().signal,
  onProgress: (searched: number, total: number) => void [searched, total],
});
const when: Date[] = found.status === 'refused' ? [] : found.seeds.map((seed) => seed.date);
const why: string = found.status === 'refused' ? `${found.line}: ${found.reason}` : found.status;
// Options a caller may or may not have: undefined is the same as left out,
// as the functions read them, and null where the package takes it.
declare const maybe: { seed?: number; zero?: boolean; at?: Date | number; keep?: number; signal?: AbortSignal };
const chosen: string = encode('x', { seed: maybe.seed, zero: maybe.zero }) + encode('x', null);
const chosenBytes: Uint8Array = encodeBytes('x', { seed: maybe.seed, zero: undefined });
const undecided = decode('', { zero: maybe.zero }).bytes.length + decode('', null).refusals.length;
const streams = [new EncoderStream({ seed: maybe.seed, zero: maybe.zero }), new EncoderStream(null),
  new DecoderStream({ zero: maybe.zero, onRefusal: undefined }), new DecoderStream({ onRefusal: null }), new DecoderStream(null)];
const searched = findSeeds(line, { since: maybe.at, until: maybe.at, keep: maybe.keep, signal: maybe.signal, onProgress: undefined });
// @ts-expect-error: a seed is a number
encode('x', { seed: '7' });
// Each line of a log as a run of its own: an answer a line.
const answers = await findSeeds(line, { lines: 'separate', since: maybe.at, keep: maybe.keep, onProgress: null });
const told: string[] = answers.map((a) =>
  a.status === 'refused' ? `${a.line}: ${a.reason}` : `${a.line}: ${a.count} ${a.continues.count} ${a.continues.seeds.length}`);
const joined: number = (await findSeeds(line, { lines: 'joined', keep: 1 })).count;
declare const how: 'joined' | 'separate';
const either: number = ((found) => (Array.isArray(found) ? found.length : found.count))(await findSeeds(line, { lines: how }));
// @ts-expect-error: lines is 'joined' or 'separate'
findSeeds(line, { lines: 'each' });
// @ts-expect-error: an answer a line has a line, not a whole text's result
const notOne: SearchResult = answers;
export { line, bytes, refusals, out, drawn, when, why, chosen, chosenBytes, undecided, streams, searched, told, joined, either, notOne };
TS
cat >check.cts <<'TS'
import primepairs = require('primepairs');
const line: string = primepairs.encode(new Uint8Array(1), { seed: 1 });
export = line;
TS
# The global a classic script sets, as a page's script sees it.
cat >check-global.ts <<'TS'
/// <reference types="primepairs/global.js" />
const fromGlobal: string = primepairs.encode('Hi\n', { seed: 1, zero: undefined });
const backFromGlobal: Uint8Array = primepairs.decode(fromGlobal).bytes;
TS
# With each lib, and with exactOptionalPropertyTypes off and on.
for lib in '"es2022"' '"es2022", "dom"'; do
    for exact in false true; do
        printf '{"compilerOptions": {"strict": true, "exactOptionalPropertyTypes": %s, "noEmit": true,
          "module": "nodenext", "lib": [%s], "typeRoots": ["%s/@types"], "types": [%s]},
          "files": ["check.mts", "check.cts", "check-global.ts"]}\n' \
            "$exact" "$lib" "$tools" "$([ "$lib" = '"es2022"' ] && echo '"node"')" >tsconfig.json
        "$tools/.bin/tsc" -p tsconfig.json ||
            fail "its types do not check with lib [$lib] and exactOptionalPropertyTypes $exact"
    done
done
echo "pack: $tarball ($(stat -c %s "$scratch/$tarball") bytes) installs with no network, runs from import and require, and its types check"
