// Only what every setting declares: ES2022's own types, and the web
// streams, which both the DOM's lib and @types/node declare.

/** Bytes, as a chunk or an argument: a typed array, a DataView or an ArrayBuffer. */
export type Bytes = ArrayBufferView | ArrayBuffer;

/** How encode, encodeBytes and EncoderStream draw and end lines. */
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
 * UTF-8), as a string; data of more than 16 MiB is a RangeError. */
export function encode(data: Bytes | string, options?: EncodeOptions): string;

/** The same value lines as the bytes of their ASCII text, for data of any size. */
export function encodeBytes(data: Bytes | string, options?: EncodeOptions): Uint8Array;

/** What primepairs-decode writes for text, and the lines it refuses. */
export function decode(text: Bytes | string, options?: DecodeOptions): { bytes: Uint8Array; refusals: Refusal[] };

/** Bytes (or strings, as UTF-8) in, the bytes of value text (ASCII) out,
 * as primepairs-encode writes them: a transform for pipeThrough(). */
export class EncoderStream {
  constructor(options?: EncodeOptions);
  readonly readable: ReadableStream<Uint8Array>;
  readonly writable: WritableStream<Bytes | string>;
}

/** Value text (strings or bytes) in, the bytes primepairs-decode writes out:
 * a transform for pipeThrough(). */
export class DecoderStream {
  constructor(options?: DecodeOptions & { onRefusal?: ((line: number, reason: string) => void) | null });
  readonly readable: ReadableStream<Uint8Array>;
  readonly writable: WritableStream<Bytes | string>;
}

/** glibc's rand(): new Random(seed).next() is what rand() returns after srand(seed). */
export class Random {
  constructor(seed: number);
  /** The next value, 0 to 2147483647. */
  next(): number;
}

/** The bytes of the WebAssembly module's memory now. */
export function moduleMemory(): number;
