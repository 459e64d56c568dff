// Encoding: glibc's generator, and bytes into value text.

// Input bytes encoded at a time; their fields take at most 12 bytes a byte.
const ENCODE_BLOCK = 16 * 1024;
const ENCODE_ROOM = 12 * ENCODE_BLOCK + 4;

// The most bytes encode() takes: their value text, at most 12 bytes a
// byte, stays well within the longest string an engine holds (V8's is
// 2^29 - 24 characters, 2^28 - 16 on 32-bit machines).  encodeBytes() and
// EncoderStream have no bound.
const STRING_DATA_MOST = 16 * 1024 * 1024;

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
