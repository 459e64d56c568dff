// Decoding: value text into bytes and refused lines.

// Input bytes fed to a decoder at a time.
const DECODE_BLOCK = 64 * 1024;

const PIECE_MORE = 0;
const PIECE_LINE_END = 1;
const FEED_OK = 0;
const FEED_NO_MEMORY = 2;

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
