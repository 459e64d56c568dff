// The arguments a call takes: seeds, options, and the bytes of data or text
// given whole or as a stream's chunks.

const SEED_MAX = 0xffffffff;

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
