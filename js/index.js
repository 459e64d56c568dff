// primepairs for JavaScript: the C library compiled to WebAssembly, with
// the glue that feeds it bytes and gathers what it gives back.  Encoding
// writes what primepairs-encode writes; decoding gives the bytes
// primepairs-decode writes and its verdicts on refused lines; and the seed
// search finds what primepairs-decode --when finds.
import moduleBase64 from './wasm.js';

// Input bytes encoded at a time; their fields take at most 12 bytes a byte.
const ENCODE_BLOCK = 16 * 1024;
const ENCODE_ROOM = 12 * ENCODE_BLOCK + 4;
// Input bytes fed to a decoder at a time.
const DECODE_BLOCK = 64 * 1024;
// A stream codes what is written to it in slices of this many bytes, each
// when its reader has room for it: a slice's value text is at most 3 MiB.
const ENCODE_SLICE = 256 * 1024;
const DECODE_SLICE = DECODE_BLOCK;
// The most bytes encode() takes: their value text, at most 12 bytes a
// byte, stays well within the longest string an engine holds (V8's is
// 2^29 - 24 characters, 2^28 - 16 on 32-bit machines).  encodeBytes() and
// EncoderStream have no bound.
const STRING_DATA_MOST = 16 * 1024 * 1024;
const PIECE_MORE = 0;
const PIECE_LINE_END = 1;
const FEED_OK = 0;
const FEED_NO_MEMORY = 2;
const SEED_MAX = 0xffffffff;
// The most seeds findSeeds() gives (it gives the module's SEEDS_KEPT by
// default); it counts them all.
const SEEDS_KEPT_MOST = 1 << 20;
const SEARCH_STATUS = ['done', 'stopped', 'any', 'bad line'];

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

function checkSeed(seed) {
  if (seed === undefined) {
    // The clock's whole seconds, low 32 bits, as the programs seed.
    return Math.floor(Date.now() / 1000) >>> 0;
  }
  if (typeof seed !== 'number') {
    throw new TypeError(`seed must be an integer from 0 to ${SEED_MAX}, not ${typeof seed}`);
  }
  if (!Number.isInteger(seed) || seed < 0 || seed > SEED_MAX) {
    throw new RangeError(`seed must be an integer from 0 to ${SEED_MAX}, not ${seed}`);
  }
  return seed;
}

// The options of a call, each a name it takes: anything else is a mistake
// worth telling, as is zero that is no boolean.
function checkOptions(options, names) {
  if (options === undefined || options === null) {
    return {};
  }
  if (typeof options !== 'object') {
    throw new TypeError(`options must be an object, not ${typeof options}`);
  }
  for (const name of Object.keys(options)) {
    if (!names.includes(name)) {
      throw new TypeError(`options.${name} is not an option here; the options are ${names.join(', ')}`);
    }
  }
  if (options.zero !== undefined && typeof options.zero !== 'boolean') {
    throw new TypeError(`options.zero must be true or false, not ${typeof options.zero}`);
  }
  return options;
}

// A chunk's bytes: a string is taken as UTF-8.
function bytesOf(chunk, name) {
  if (typeof chunk === 'string') {
    return utf8.encode(chunk);
  }
  if (chunk instanceof Uint8Array) {
    return chunk;
  }
  if (ArrayBuffer.isView(chunk)) {
    return new Uint8Array(chunk.buffer, chunk.byteOffset, chunk.byteLength);
  }
  if (chunk instanceof ArrayBuffer) {
    return new Uint8Array(chunk);
  }
  throw new TypeError(`${name} must be a Uint8Array, an ArrayBuffer, a typed array or a string`);
}

const REPLACEMENT = Uint8Array.of(0xef, 0xbf, 0xbd); // U+FFFD in UTF-8

// A stream's chunks as bytes: strings are UTF-8, and a surrogate pair split
// between two strings is one character, as in one string.  A high
// surrogate that ends a string waits for the next chunk; with nothing after
// it, it is U+FFFD, as TextEncoder makes a lone surrogate.
class ChunkBytes {
  #high = '';
  bytes(chunk) {
    if (typeof chunk === 'string') {
      let text = this.#high + chunk;
      this.#high = '';
      const last = text.charCodeAt(text.length - 1);
      if (last >= 0xd800 && last <= 0xdbff) {
        this.#high = text.slice(-1);
        text = text.slice(0, -1);
      }
      return utf8.encode(text);
    }
    const bytes = bytesOf(chunk, 'chunk');
    return this.#high === '' ? bytes : concatenate([this.end(), bytes]);
  }
  // What is still held, at the stream's end.
  end() {
    const held = this.#high === '' ? new Uint8Array(0) : REPLACEMENT;
    this.#high = '';
    return held;
  }
}

// Frees what an object holds in the module once it is collected: for each
// pointer, the name of the export that frees it.
const freed = new FinalizationRegistry((held) => held.forEach(([release, pointer]) => wasm()[release](pointer)));

function concatenate(chunks) {
  if (chunks.length === 1) {
    return chunks[0];
  }
  const size = chunks.reduce((sum, chunk) => sum + chunk.length, 0);
  const all = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    all.set(chunk, at);
    at += chunk.length;
  }
  return all;
}

/** The generator glibc's rand() uses: new Random(seed).next() gives what
 * rand() gives after srand(seed). */
export class Random {
  #state;
  constructor(seed) {
    if (seed === undefined) {
      throw new TypeError(`seed must be an integer from 0 to ${SEED_MAX}, not undefined`);
    }
    this.#state = wasm().random_new(checkSeed(seed));
    if (this.#state === 0) {
      throw new RangeError('primepairs: out of memory');
    }
    freed.register(this, [['free', this.#state]]);
  }
  next() {
    return wasm().primepairs_random_next(this.#state);
  }
}

// Encodes a stream's bytes, piece by piece, into value text.
class Encoder {
  #state;
  #input;
  #output;
  #delimiter;
  #read = 0; // bytes encoded so far, and the bytes of their text
  #written = 0;
  constructor({ seed, zero }) {
    const state = wasm().random_new(checkSeed(seed));
    if (state === 0) {
      throw new RangeError('primepairs: out of memory');
    }
    this.#state = state;
    try {
      this.#input = allocate(ENCODE_BLOCK);
      this.#output = allocate(ENCODE_ROOM);
    } catch (error) {
      wasm().free(state);
      wasm().free(this.#input ?? 0);
      throw error;
    }
    this.#delimiter = zero ? 0 : 0x0a;
    freed.register(this, [['free', this.#state], ['free', this.#input], ['free', this.#output]], this);
  }
  close() {
    if (this.#state !== 0) {
      freed.unregister(this);
      [this.#state, this.#input, this.#output].forEach((p) => wasm().free(p));
      this.#state = 0;
    }
  }
  // The value text of bytes, which carry on the stream so far: the first
  // bytes of a buffer a little longer.  Each block's text goes straight
  // from the module to that buffer, made once for as much text as the
  // stream's bytes of text a byte so far foretell, and grown only when the
  // data's text runs longer.  A fresh buffer's pages cost as much again as
  // the copy into them, so the text is not copied again to cut it: the
  // pages past its end are never touched.
  encode(bytes) {
    if (this.#state === 0) {
      throw new Error('primepairs: the encoder was closed');
    }
    const { primepairs_encode_lines: encodeLines } = wasm();
    // Nothing is allocated in the module here, so its memory stays put.
    const memory = heap();
    let text = null;
    let length = 0;
    for (let at = 0; at < bytes.length; at += ENCODE_BLOCK) {
      const block = bytes.subarray(at, at + ENCODE_BLOCK);
      memory.set(block, this.#input);
      const written = encodeLines(this.#state, this.#input, block.length, this.#delimiter, this.#output);
      if (text === null || length + written > text.length) {
        text = this.#room(text, length + written, bytes.length - at - block.length, written, block.length);
      }
      text.set(memory.subarray(this.#output, this.#output + written), length);
      length += written;
      this.#read += block.length;
      this.#written += written;
    }
    if (text === null) {
      return new Uint8Array(0);
    }
    return length === text.length ? text : text.subarray(0, length);
  }
  // A buffer for text's first length bytes (needed now), and the text of
  // left bytes more: as many as the stream's text a byte so far foretells,
  // with a little over, and never more than their most.
  #room(text, needed, left, written, read) {
    const perByte = (this.#written + written) / (this.#read + read);
    const foretold = needed + Math.ceil(left * perByte * 1.01) + ENCODE_ROOM;
    const grown = text === null ? foretold : Math.max(foretold, Math.ceil(text.length * 1.25));
    const room = new Uint8Array(Math.min(grown, needed + 12 * left + 4));
    if (text !== null) {
      room.set(text.subarray(0, needed - written));
    }
    return room;
  }
}

function encodeData(data, options, most) {
  const input = bytesOf(data, 'data');
  const { seed, zero } = checkOptions(options, ['seed', 'zero']);
  if (input.length > most) {
    throw new RangeError(
      `data is ${input.length} bytes, more than the ${most} that encode() takes, whose value text ` +
        'would pass the longest string JavaScript holds: encodeBytes() gives it as bytes, EncoderStream as a stream',
    );
  }
  const encoder = new Encoder({ seed, zero });
  try {
    return encoder.encode(input);
  } finally {
    encoder.close();
  }
}

/** The value lines primepairs-encode --seed=SEED (-z with zero) prints
 * for data, a Uint8Array or a string (taken as UTF-8); without a seed, the
 * clock's second seeds, as the programs do.  Data of more than 16 MiB is a
 * RangeError: encodeBytes() takes any size. */
export function encode(data, options) {
  return ascii.decode(encodeData(data, options, STRING_DATA_MOST));
}

/** As encode(), the value lines as the bytes of their ASCII text, for data
 * of any size. */
export function encodeBytes(data, options) {
  return encodeData(data, options, Infinity);
}

// Decodes a stream's value text, piece by piece, into the bytes
// primepairs-decode writes, and the lines it refuses.
class Decoder {
  #decoder;
  #input;
  #terminator;
  #out = new Uint8Array(0); // what the calls since the last take gave
  #length = 0;
  #written = 0; // bytes of the line being read already given out
  #refusals = []; // each { line, reason }, since the last take
  constructor({ zero }) {
    this.#terminator = zero ? 0 : 0x0a;
    const decoder = wasm().decoder_new(0, cConstants().LINE_HOLD);
    if (decoder === 0) {
      throw new RangeError('primepairs: out of memory');
    }
    try {
      this.#input = allocate(DECODE_BLOCK);
    } catch (error) {
      wasm().primepairs_decoder_free(decoder);
      throw error;
    }
    this.#decoder = decoder;
    freed.register(this, [['primepairs_decoder_free', decoder], ['free', this.#input]], this);
  }
  // Room for size more bytes of output.
  #room(size) {
    if (this.#length + size > this.#out.length) {
      const grown = new Uint8Array(Math.max(2 * this.#out.length, this.#length + size, 4096));
      grown.set(this.#out.subarray(0, this.#length));
      this.#out = grown;
    }
  }
  piece(text, length, end) {
    this.#room(length + 1);
    this.#out.set(heap().subarray(text, text + length), this.#length);
    this.#length += length;
    this.#written = end === PIECE_MORE ? this.#written + length : 0;
    if (end === PIECE_LINE_END) {
      this.#out[this.#length++] = this.#terminator;
    }
    return 0;
  }
  refusal(line, reasonPointer) {
    let reason = cString(reasonPointer);
    if (this.#written !== 0) {
      // What went out stays, ended, so that the next text starts a line of its own.
      reason += `; ${this.#written} bytes of its text were written`;
      this.#room(1);
      this.#out[this.#length++] = this.#terminator;
      this.#written = 0;
    }
    this.#refusals.push({ line, reason });
    return 0;
  }
  // A call into the module, whose callbacks come here.
  #call(run) {
    if (this.#decoder === 0) {
      throw new Error('primepairs: the decoder was closed');
    }
    feeding = this;
    try {
      const status = run(wasm());
      if (status === FEED_NO_MEMORY) {
        throw new RangeError('primepairs: out of memory');
      }
      if (status !== FEED_OK) {
        throw new Error(`primepairs: the decoder stopped (status ${status})`);
      }
    } finally {
      feeding = null;
    }
  }
  // Feeds bytes; returns the bytes they completed.
  feed(bytes) {
    for (let at = 0; at < bytes.length; at += DECODE_BLOCK) {
      const block = bytes.subarray(at, at + DECODE_BLOCK);
      heap().set(block, this.#input);
      this.#call((w) => w.primepairs_decoder_feed(this.#decoder, this.#input, block.length));
    }
    return this.#take();
  }
  // Ends the stream and frees the decoder; returns the last bytes.
  finish() {
    try {
      this.#call((w) => w.primepairs_decoder_finish(this.#decoder));
      return this.#take();
    } finally {
      this.close();
    }
  }
  // The lines refused since the last call.
  refusals() {
    return this.#refusals.splice(0);
  }
  close() {
    if (this.#decoder !== 0) {
      freed.unregister(this);
      wasm().primepairs_decoder_free(this.#decoder);
      wasm().free(this.#input);
      this.#decoder = 0;
    }
  }
  // What was given since the last take, in a buffer of its own size: the
  // room made stays here, for the next feed.
  #take() {
    const taken = this.#out.slice(0, this.#length);
    this.#length = 0;
    return taken;
  }
}

/** Decodes value text (a string or a Uint8Array) as primepairs-decode (-z
 * with zero) does: bytes, exactly what it writes, and refusals, each
 * { line, reason } with the reason worded as its message after FILE:LINE:. */
export function decode(text, options) {
  const input = bytesOf(text, 'text');
  const decoder = new Decoder(checkOptions(options, ['zero']));
  try {
    const first = decoder.feed(input);
    const last = decoder.finish();
    return { bytes: concatenate([first, last]), refusals: decoder.refusals() };
  } finally {
    decoder.close();
  }
}

// A stream's two ends, its writable side and its readable side, over a
// coder: { code(bytes), finish(bytes), close() }, each call giving bytes.
// A write is coded a slice at a time, and each slice only once the reader
// has taken what came before: what waits to be read stays within a slice's
// output, whatever the size of a write.  A fault on either side ends both.
class CodingStream {
  readable;
  writable;
  constructor(coder, slice) {
    const chunks = new ChunkBytes();
    let controller;
    let room = null; // wakes a write that waits for the reader
    let stopped = null; // why the stream ended early
    const stop = (reason) => {
      if (stopped === null) {
        stopped = reason;
        coder.close();
        controller.error(reason);
      }
      room?.();
    };
    // Until the reader wants more; throws if the stream ended meanwhile.
    const readerWants = async () => {
      while (stopped === null && !(controller.desiredSize > 0)) {
        await new Promise((resolve) => {
          room = resolve;
        });
        room = null;
      }
      if (stopped !== null) {
        throw stopped;
      }
    };
    const give = (bytes) => {
      if (bytes.length !== 0) {
        controller.enqueue(bytes);
      }
    };
    const guarded = (work) => async (argument) => {
      try {
        await work(argument);
      } catch (error) {
        stop(error);
        throw error;
      }
    };
    const writeSlices = guarded(async (bytes) => {
      for (let at = 0; at < bytes.length; at += slice) {
        await readerWants();
        // The stream may have ended between the reader's call and now.
        if (stopped !== null) {
          throw stopped;
        }
        give(coder.code(bytes.subarray(at, at + slice)));
      }
    });
    this.readable = new ReadableStream(
      {
        start: (c) => {
          controller = c;
        },
        pull: () => room?.(),
        cancel: (reason) => stop(reason ?? new Error('primepairs: the stream was cancelled')),
      },
      { highWaterMark: 1 },
    );
    this.writable = new WritableStream(
      {
        write: (chunk) => {
          let bytes;
          try {
            bytes = chunks.bytes(chunk);
            // A chunk of a slice or less, with room for it: at once.
            if (bytes.length <= slice && stopped === null && controller.desiredSize > 0) {
              give(coder.code(bytes));
              return undefined;
            }
          } catch (error) {
            stop(error);
            throw error;
          }
          return writeSlices(bytes);
        },
        close: guarded(async () => {
          await readerWants();
          if (stopped !== null) {
            throw stopped;
          }
          give(coder.finish(chunks.end()));
          controller.close();
        }),
        abort: (reason) => stop(reason),
      },
      { highWaterMark: 1 },
    );
  }
}

/** A stream of bytes (or strings, taken as UTF-8) into the bytes of value
 * text (ASCII), as primepairs-encode writes it; options as encode's.  Its
 * readable and writable sides make it a transform for pipeThrough(). */
export class EncoderStream extends CodingStream {
  constructor(options) {
    const encoder = new Encoder(checkOptions(options, ['seed', 'zero']));
    super(
      {
        code: (bytes) => encoder.encode(bytes),
        finish: (bytes) => {
          try {
            return encoder.encode(bytes);
          } finally {
            encoder.close();
          }
        },
        close: () => encoder.close(),
      },
      ENCODE_SLICE,
    );
  }
}

/** A stream of value text (strings or bytes) into the bytes
 * primepairs-decode writes; options as decode's, and onRefusal(line,
 * reason) called for each refused line. */
export class DecoderStream extends CodingStream {
  constructor(options) {
    const { zero, onRefusal = null } = checkOptions(options, ['zero', 'onRefusal']);
    if (onRefusal !== null && typeof onRefusal !== 'function') {
      throw new TypeError(`options.onRefusal must be a function, not ${typeof onRefusal}`);
    }
    const decoder = new Decoder({ zero });
    // The refusals are told once the module's call is over, before its bytes go out.
    const told = (bytes) => {
      for (const { line, reason } of decoder.refusals()) {
        onRefusal?.(line, reason);
      }
      return bytes;
    };
    super(
      {
        code: (bytes) => told(decoder.feed(bytes)),
        finish: (bytes) => {
          const last = decoder.feed(bytes);
          return told(concatenate([last, decoder.finish()]));
        },
        close: () => decoder.close(),
      },
      DECODE_SLICE,
    );
  }
}

// A second for a window's end: a Date, or whole seconds since 1970, within
// the seconds a seed names.
function checkSecond(value, name) {
  const range = `from 0 to ${SEED_MAX} seconds since 1970 (1970-01-01T00:00:00Z to 2106-02-07T06:28:15Z)`;
  if (value instanceof Date) {
    const time = value.getTime();
    if (Number.isNaN(time)) {
      throw new RangeError(`${name} is an invalid Date`);
    }
    const second = Math.floor(time / 1000);
    if (second < 0 || second > SEED_MAX) {
      throw new RangeError(`${name} must be ${range}, not ${value.toISOString()}`);
    }
    return second;
  }
  if (typeof value !== 'number') {
    throw new TypeError(`${name} must be a Date or a number of seconds, not ${value === null ? 'null' : typeof value}`);
  }
  if (!Number.isInteger(value) || value < 0 || value > SEED_MAX) {
    throw new RangeError(`${name} must be a whole number ${range}, not ${value}`);
  }
  return value;
}

function checkSearchOptions(options) {
  const checked = checkOptions(options, ['since', 'until', 'keep', 'signal', 'onProgress']);
  const { keep = cConstants().SEEDS_KEPT, signal = null, onProgress = null } = checked;
  const since = checked.since === undefined ? 0 : checkSecond(checked.since, 'options.since');
  const until = checked.until === undefined ? SEED_MAX : checkSecond(checked.until, 'options.until');
  if (until < since) {
    throw new RangeError(`options.until (${until}) is before options.since (${since}): the window ends before it starts`);
  }
  if (typeof keep !== 'number') {
    throw new TypeError(`options.keep must be a number, not ${typeof keep}`);
  }
  if (!Number.isInteger(keep) || keep < 0 || keep > SEEDS_KEPT_MOST) {
    throw new RangeError(`options.keep must be a whole number from 0 to ${SEEDS_KEPT_MOST}, not ${keep}`);
  }
  if (signal !== null && !(signal instanceof AbortSignal)) {
    throw new TypeError('options.signal must be an AbortSignal');
  }
  if (onProgress !== null && typeof onProgress !== 'function') {
    throw new TypeError(`options.onProgress must be a function, not ${typeof onProgress}`);
  }
  return { since, until, keep, signal, onProgress };
}

// The values of value lines the decoder found good (numbers, and what
// parts them) into values, or only counted without it; returns the count.
function readValues(bytes, values = null) {
  let count = 0;
  for (let at = 0; at < bytes.length; ) {
    const negative = bytes[at] === 0x2d;
    let digit = bytes[at + (negative ? 1 : 0)] - 0x30;
    if (!(digit >= 0 && digit <= 9)) {
      ++at;
      continue;
    }
    at += negative ? 1 : 0;
    let value = 0;
    for (; digit >= 0 && digit <= 9; digit = bytes[++at] - 0x30) {
      value = value * 10 + digit;
    }
    if (values !== null) {
      values[count] = negative ? -value : value;
    }
    ++count;
  }
  return count;
}

// A promise kept once the host has run what waits: a cancel, a redraw.
// (A timer of 0 ms waits 4 ms in a browser, after a few.)
function yielder() {
  const channel = new MessageChannel();
  return {
    next: () =>
      new Promise((resolve) => {
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(null);
      }),
    close: () => channel.port1.close(),
  };
}

/** The seeds that make value text (a string or bytes) among the seconds of
 * a window, as primepairs-decode --when finds them: the text's lines are
 * one sequence of draws, as primepairs-encode makes a file, so one line of
 * primepairs is one line.  Searched a part at a time, each of which
 * onProgress(searched, total) hears of and after which signal may cancel
 * it.  Resolves to { status, count, seeds, line, reason }: status 'made'
 * (count seeds make it; seeds, the first `keep` of them, each { seed, date
 * }), 'none', 'any' (no byte but 0, or none: every seed makes it) or
 * 'refused' (line, from 1, is no value line, for reason). */
export async function findSeeds(text, options) {
  const input = bytesOf(text, 'text');
  const { since, until, keep, signal, onProgress } = checkSearchOptions(options);
  signal?.throwIfAborted();
  // The text's lines judged a block at a time, their bytes let go, till
  // the first refused.
  const decoder = new Decoder({ zero: false });
  let refusals = [];
  try {
    for (let at = 0; at < input.length && refusals.length === 0; at += DECODE_BLOCK) {
      decoder.feed(input.subarray(at, at + DECODE_BLOCK));
      refusals = decoder.refusals();
    }
    if (refusals.length === 0) {
      decoder.finish();
      refusals = decoder.refusals();
    }
  } finally {
    decoder.close();
  }
  if (refusals.length > 0) {
    return { status: 'refused', count: 0, seeds: [], ...refusals[0] };
  }
  // Counted, then read straight into the module: no more memory than the
  // values take there.
  const count = readValues(input);
  const total = until - since + 1;
  const valuesAt = allocate(Math.max(4 * count, 4));
  let seedsAt = 0;
  let countAt = 0;
  const steps = yielder();
  try {
    seedsAt = allocate(Math.max(4 * keep, 4));
    countAt = allocate(8);
    readValues(input, new Int32Array(wasm().memory.buffer, valuesAt, count));
    new Float64Array(wasm().memory.buffer, countAt, 1)[0] = 0;
    let found = 0;
    const { SEARCH_PART } = cConstants();
    for (let first = since; ; first += SEARCH_PART) {
      const last = Math.min(first + SEARCH_PART - 1, until);
      const kept = Math.min(found, keep);
      const status = SEARCH_STATUS[wasm().find_seeds(valuesAt, count, first, last, seedsAt + 4 * kept, keep - kept, countAt)];
      found = new Float64Array(wasm().memory.buffer, countAt, 1)[0];
      if (status === 'any') {
        return { status, count: total, seeds: [] };
      }
      if (status !== 'done') {
        throw new Error(`primepairs: the search stopped (${status})`);
      }
      onProgress?.(last - since + 1, total);
      if (last === until) {
        break;
      }
      await steps.next();
      signal?.throwIfAborted();
    }
    const seeds = Array.from(new Uint32Array(wasm().memory.buffer, seedsAt, Math.min(found, keep)), (seed) => ({
      seed,
      date: new Date(seed * 1000),
    }));
    return { status: found === 0 ? 'none' : 'made', count: found, seeds };
  } finally {
    steps.close();
    [valuesAt, seedsAt, countAt].forEach((pointer) => wasm().free(pointer));
  }
}

/** The bytes of the module's memory now: what the streams hold stays within
 * a bound, whatever their input. */
export function moduleMemory() {
  return wasm().memory.buffer.byteLength;
}
