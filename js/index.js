// primepairs for JavaScript: the C library compiled to WebAssembly, with
// the glue that feeds it bytes and gathers what it gives back.  Encoding
// writes what primepairs-encode writes; decoding gives the bytes
// primepairs-decode writes and its verdicts on refused lines.
import moduleBase64 from './wasm.js';

// Input bytes encoded at a time; their fields take at most 12 bytes a byte.
// A stream gives the fields of at most ENCODE_PIECE input bytes a chunk.
const ENCODE_BLOCK = 16 * 1024;
const ENCODE_PIECE = 1024 * 1024;
const ENCODE_ROOM = 12 * ENCODE_BLOCK + 4;
// Input bytes fed to a decoder at a time, and the most of a line's text it
// holds before giving it in pieces, as primepairs-decode does.
const DECODE_BLOCK = 64 * 1024;
const LINE_HOLD = 64 * 1024;
const PIECE_MORE = 0;
const PIECE_LINE_END = 1;
const FEED_OK = 0;
const FEED_NO_MEMORY = 2;
const SEED_MAX = 0xffffffff;

// The decoders at work, by the number their callbacks bring back.
const sinks = new Map();
let nextSink = 1;

function base64Bytes(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) {
    bytes[i] = binary.charCodeAt(i);
  }
  return bytes;
}

// What the module asks of its host: the decoder's callbacks, and the
// WASI calls its C library links (standard output, unused, fails).
const EBADF = 8;
const imports = {
  env: {
    on_piece: (user, text, length, end) => sinks.get(user).piece(text, length, end),
    on_refusal: (user, line, reason) => sinks.get(user).refusal(line, reason),
  },
  wasi_snapshot_preview1: {
    fd_close: () => EBADF,
    fd_seek: () => EBADF,
    fd_write: () => EBADF,
  },
};
const { instance } = await WebAssembly.instantiate(base64Bytes(moduleBase64), imports);
const wasm = instance.exports;
wasm._initialize?.();

const heap = () => new Uint8Array(wasm.memory.buffer);
const latin1 = new TextDecoder('latin1');
const utf8 = new TextEncoder();

function allocate(size) {
  const pointer = wasm.malloc(size);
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

function checkOptions(options, name) {
  if (options === undefined || options === null) {
    return {};
  }
  if (typeof options !== 'object') {
    throw new TypeError(`${name} must be an object`);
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

// Frees what an object holds in the module once it is collected.
const freed = new FinalizationRegistry((pointers) => pointers.forEach((p) => wasm.free(p)));

/** The generator glibc's rand() uses: new Random(seed).next() gives what
 * rand() gives after srand(seed). */
export class Random {
  #state;
  constructor(seed) {
    if (seed === undefined) {
      throw new TypeError(`seed must be an integer from 0 to ${SEED_MAX}, not undefined`);
    }
    this.#state = wasm.random_new(checkSeed(seed));
    if (this.#state === 0) {
      throw new RangeError('primepairs: out of memory');
    }
    freed.register(this, [this.#state]);
  }
  next() {
    return wasm.primepairs_random_next(this.#state);
  }
}

// Encodes a stream's bytes, piece by piece, into value text.
class Encoder {
  #state;
  #input;
  #output;
  #delimiter;
  constructor(options) {
    const { seed, zero } = checkOptions(options, 'options');
    const state = wasm.random_new(checkSeed(seed));
    if (state === 0) {
      throw new RangeError('primepairs: out of memory');
    }
    this.#state = state;
    this.#input = allocate(ENCODE_BLOCK);
    this.#output = allocate(ENCODE_ROOM);
    this.#delimiter = zero ? 0 : 0x0a;
    freed.register(this, [this.#state, this.#input, this.#output], this);
  }
  close() {
    if (this.#state !== 0) {
      freed.unregister(this);
      [this.#state, this.#input, this.#output].forEach((p) => wasm.free(p));
      this.#state = 0;
    }
  }
  // The value text of bytes, which carry on the stream so far, as bytes.
  encode(bytes) {
    const text = new Uint8Array(12 * bytes.length + 4);
    let length = 0;
    for (let at = 0; at < bytes.length; at += ENCODE_BLOCK) {
      const block = bytes.subarray(at, at + ENCODE_BLOCK);
      heap().set(block, this.#input);
      const written = wasm.primepairs_encode_lines(this.#state, this.#input, block.length, this.#delimiter, this.#output);
      text.set(heap().subarray(this.#output, this.#output + written), length);
      length += written;
    }
    return text.subarray(0, length);
  }
}

/** The value lines primepairs-encode --seed=SEED (-z with zero) prints
 * for data, a Uint8Array or a string (taken as UTF-8); without a seed, the
 * clock's second seeds, as the programs do. */
export function encode(data, options) {
  const input = bytesOf(data, 'data');
  const encoder = new Encoder(options);
  try {
    return latin1.decode(encoder.encode(input));
  } finally {
    encoder.close();
  }
}

// Decodes a stream's value text, piece by piece, into the bytes
// primepairs-decode writes, telling each refused line.
class Decoder {
  #decoder;
  #input;
  #sink;
  #terminator;
  #out = new Uint8Array(0); // what the calls since the last take gave
  #length = 0;
  #written = 0; // bytes of the line being read already given out
  #onRefusal;
  constructor(options, onRefusal) {
    const { zero } = checkOptions(options, 'options');
    this.#terminator = zero ? 0 : 0x0a;
    this.#onRefusal = onRefusal;
    this.#sink = nextSink++;
    sinks.set(this.#sink, this);
    this.#decoder = wasm.decoder_new(this.#sink, LINE_HOLD);
    if (this.#decoder === 0) {
      sinks.delete(this.#sink);
      throw new RangeError('primepairs: out of memory');
    }
    this.#input = allocate(DECODE_BLOCK);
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
    this.#onRefusal(line, reason);
    return 0;
  }
  // Feeds bytes; returns the bytes they completed.
  feed(bytes) {
    // A line's text is never longer than its value line, and a held line's
    // text comes out with it: this is room enough for a block.
    this.#room(Math.min(bytes.length, DECODE_BLOCK) + LINE_HOLD + 1);
    for (let at = 0; at < bytes.length; at += DECODE_BLOCK) {
      const block = bytes.subarray(at, at + DECODE_BLOCK);
      heap().set(block, this.#input);
      this.#check(wasm.primepairs_decoder_feed(this.#decoder, this.#input, block.length));
    }
    return this.#take();
  }
  // Ends the stream and frees the decoder; returns the last bytes.
  finish() {
    try {
      this.#check(wasm.primepairs_decoder_finish(this.#decoder));
      return this.#take();
    } finally {
      this.close();
    }
  }
  close() {
    if (this.#decoder !== 0) {
      wasm.primepairs_decoder_free(this.#decoder);
      wasm.free(this.#input);
      sinks.delete(this.#sink);
      this.#decoder = 0;
    }
  }
  #check(status) {
    if (status === FEED_NO_MEMORY) {
      throw new RangeError('primepairs: out of memory');
    }
    if (status !== FEED_OK) {
      throw new Error(`primepairs: the decoder stopped (status ${status})`);
    }
  }
  // What was given since the last take, in a buffer of its own size: the
  // room made for the worst case stays here, for the next feed.
  #take() {
    const taken = this.#out.slice(0, this.#length);
    this.#length = 0;
    return taken;
  }
}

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

/** Decodes value text (a string or a Uint8Array) as primepairs-decode (-z
 * with zero) does: bytes, exactly what it writes, and refusals, each
 * { line, reason } with the reason worded as its message after FILE:LINE:. */
export function decode(text, options) {
  const refusals = [];
  const decoder = new Decoder(options, (line, reason) => refusals.push({ line, reason }));
  try {
    const first = decoder.feed(bytesOf(text, 'text'));
    const last = decoder.finish();
    return { bytes: concatenate([first, last]), refusals };
  } finally {
    decoder.close();
  }
}

/** A TransformStream of bytes (or strings, taken as UTF-8) into the bytes
 * of value text (ASCII), as primepairs-encode writes it; options as
 * encode's. */
export class EncoderStream extends TransformStream {
  constructor(options) {
    const encoder = new Encoder(options);
    super({
      transform(chunk, controller) {
        try {
          const bytes = bytesOf(chunk, 'chunk');
          for (let at = 0; at < bytes.length; at += ENCODE_PIECE) {
            const text = encoder.encode(bytes.subarray(at, at + ENCODE_PIECE));
            if (text.length !== 0) {
              controller.enqueue(text);
            }
          }
        } catch (error) {
          encoder.close();
          throw error;
        }
      },
      flush() {
        encoder.close();
      },
      cancel() {
        encoder.close();
      },
    });
  }
}

/** A TransformStream of value text (strings or bytes) into the bytes
 * primepairs-decode writes; options as decode's, and onRefusal(line,
 * reason) called for each refused line. */
export class DecoderStream extends TransformStream {
  constructor(options) {
    const { onRefusal } = checkOptions(options, 'options');
    if (onRefusal !== undefined && typeof onRefusal !== 'function') {
      throw new TypeError('onRefusal must be a function');
    }
    const decoder = new Decoder(options, onRefusal ?? (() => {}));
    const give = (bytes, controller) => {
      if (bytes.length !== 0) {
        controller.enqueue(bytes);
      }
    };
    super({
      transform(chunk, controller) {
        try {
          give(decoder.feed(bytesOf(chunk, 'chunk')), controller);
        } catch (error) {
          decoder.close();
          throw error;
        }
      },
      flush(controller) {
        give(decoder.finish(), controller);
      },
      cancel() {
        decoder.close();
      },
    });
  }
}

/** The bytes of the module's memory now: what the streams hold stays within
 * a bound, whatever their input. */
export function moduleMemory() {
  return wasm.memory.buffer.byteLength;
}
