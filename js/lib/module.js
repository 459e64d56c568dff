// primepairs for JavaScript: the C library compiled to WebAssembly, with
// the glue that feeds it bytes and gathers what it gives back.  Encoding
// writes what primepairs-encode writes; decoding gives the bytes
// primepairs-decode writes and its verdicts on refused lines; and the seed
// search finds what primepairs-decode --when finds.
import moduleBase64 from './wasm.js';

// The package is the parts in js/lib/ one after the other, in one scope,
// in the order make_package.mjs lists them; this one loads the module and
// reaches into its memory.

function base64Bytes(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) {
    bytes[i] = binary.charCodeAt(i);
  }
  return bytes;
}

// The decoder whose call into the module is under way: the module's
// callbacks are its.  Nothing but the glue runs during such a call.
let feeding = null;

// What the module asks of its host: the decoder's callbacks, and the
// WASI calls its C library links (standard output, unused, fails).
const EBADF = 8;
const imports = {
  env: {
    on_piece: (_user, text, length, end) => feeding.piece(text, length, end),
    on_refusal: (_user, line, reason) => feeding.refusal(line, reason),
  },
  wasi_snapshot_preview1: {
    fd_close: () => EBADF,
    fd_seek: () => EBADF,
    fd_write: () => EBADF,
  },
};

// The module's exports, compiled and instantiated on first use: importing
// the package waits for nothing, and require() takes it too.  Its C
// constants are read then, once: the most of a line's text a decoder holds
// (LINE_HOLD), the seeds a search gives by default (SEEDS_KEPT), and the
// seeds searched at a call, between which a search hears of a cancel and
// tells its progress (SEARCH_PART).
let exported = null;
let constants = null;
function wasm() {
  if (exported === null) {
    const instance = new WebAssembly.Instance(new WebAssembly.Module(base64Bytes(moduleBase64)), imports);
    instance.exports._initialize?.();
    constants = {
      LINE_HOLD: instance.exports.line_hold() >>> 0,
      SEEDS_KEPT: instance.exports.seeds_kept() >>> 0,
      SEARCH_PART: instance.exports.search_part() >>> 0,
    };
    exported = instance.exports;
  }
  return exported;
}

// The module's C constants, by their C names.
function cConstants() {
  wasm();
  return constants;
}

const heap = () => new Uint8Array(wasm().memory.buffer);
const latin1 = new TextDecoder('latin1');
// Value text is ASCII, which UTF-8 decodes fastest.
const ascii = new TextDecoder();
const utf8 = new TextEncoder();

function allocate(size) {
  const pointer = wasm().malloc(size);
  if (pointer === 0) {
    throw new RangeError('primepairs: out of memory');
  }
  return pointer;
}

function cString(pointer) {
  const bytes = heap();
  const end = bytes.indexOf(0, pointer);
  return latin1.decode(bytes.subarray(pointer, end));
}

// Frees what an object holds in the module once it is collected: for each
// pointer, the name of the export that frees it.
const freed = new FinalizationRegistry((held) => held.forEach(([release, pointer]) => wasm()[release](pointer)));

/** The bytes of the module's memory now: what the streams hold stays within
 * a bound, whatever their input. */
export function moduleMemory() {
  return wasm().memory.buffer.byteLength;
}
