/** How encode and EncoderStream draw and end lines. */
export interface EncodeOptions {
  /** The generator's seed, an integer from 0 to 4294967295, as
   * primepairs-encode --seed=N takes it; without one, the clock's second. */
  seed?: number;
  /** Input lines end with NUL, not LF, as with -z. */
  zero?: boolean;
}

/** How decode and DecoderStream end each text. */
export interface DecodeOptions {
  /** End each text with NUL, not LF, as with -z. */
  zero?: boolean;
}

/** A line primepairs-decode refuses: its number, from 1, and why, worded as
 * its message after FILE:LINE: */
export interface Refusal {
  line: number;
  reason: string;
}

/** The value lines primepairs-encode prints for data (a string is taken as
 * UTF-8). */
export function encode(data: Uint8Array | ArrayBufferView | ArrayBuffer | string, options?: EncodeOptions): string;

/** What primepairs-decode writes for text, and the lines it refuses. */
export function decode(
  text: string | Uint8Array | ArrayBufferView | ArrayBuffer,
  options?: DecodeOptions,
): { bytes: Uint8Array; refusals: Refusal[] };

/** Bytes (or strings, as UTF-8) in, the bytes of value text (ASCII) out,
 * as primepairs-encode writes them. */
export class EncoderStream extends TransformStream<BufferSource | string, Uint8Array> {
  constructor(options?: EncodeOptions);
}

/** Value text (strings or bytes) in, the bytes primepairs-decode writes out. */
export class DecoderStream extends TransformStream<BufferSource | string, Uint8Array> {
  constructor(options?: DecodeOptions & { onRefusal?: (line: number, reason: string) => void });
}

/** glibc's rand(): new Random(seed).next() is what rand() returns after srand(seed). */
export class Random {
  constructor(seed: number);
  /** The next value, 0 to 2147483647. */
  next(): number;
}

/** The bytes of the WebAssembly module's memory now. */
export function moduleMemory(): number;
