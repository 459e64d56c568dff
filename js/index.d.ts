// Only what every setting declares: ES2022's own types, and the web
// streams and AbortSignal, which both the DOM's lib and @types/node declare.
// Each option left out or given as undefined is the same, as the functions
// read them, whether or not exactOptionalPropertyTypes is set.

/** Bytes, as a chunk or an argument: a typed array, a DataView or an ArrayBuffer. */
export type Bytes = ArrayBufferView | ArrayBuffer;

/** How encode, encodeBytes and EncoderStream draw and end lines. */
export interface EncodeOptions {
  /** The generator's seed, an integer from 0 to 4294967295, as
   * primepairs-encode --seed=N takes it; without one, the clock's second. */
  seed?: number | undefined;
  /** Input lines end with NUL, not LF, as with -z. */
  zero?: boolean | undefined;
}

/** How decode and DecoderStream end each text. */
export interface DecodeOptions {
  /** End each text with NUL, not LF, as with -z. */
  zero?: boolean | undefined;
}

/** A line primepairs-decode refuses: its number, from 1, and why, worded as
 * its message after FILE:LINE: */
export interface Refusal {
  line: number;
  reason: string;
}

/** The value lines primepairs-encode prints for data (a string is taken as
 * UTF-8), as a string; data of more than 16 MiB is a RangeError. */
export function encode(data: Bytes | string, options?: EncodeOptions | null): string;

/** The same value lines as the bytes of their ASCII text, for data of any size. */
export function encodeBytes(data: Bytes | string, options?: EncodeOptions | null): Uint8Array;

/** What primepairs-decode writes for text, and the lines it refuses. */
export function decode(text: Bytes | string, options?: DecodeOptions | null): { bytes: Uint8Array; refusals: Refusal[] };

/** Bytes (or strings, as UTF-8) in, the bytes of value text (ASCII) out,
 * as primepairs-encode writes them: a transform for pipeThrough(). */
export class EncoderStream {
  constructor(options?: EncodeOptions | null);
  readonly readable: ReadableStream<Uint8Array>;
  readonly writable: WritableStream<Bytes | string>;
}

/** DecoderStream's options: decode's, and who hears of each refused line. */
export interface DecoderStreamOptions extends DecodeOptions {
  /** Called with each refused line's number, from 1, and its reason. */
  onRefusal?: ((line: number, reason: string) => void) | null | undefined;
}

/** Value text (strings or bytes) in, the bytes primepairs-decode writes out:
 * a transform for pipeThrough(). */
export class DecoderStream {
  constructor(options?: DecoderStreamOptions | null);
  readonly readable: ReadableStream<Uint8Array>;
  readonly writable: WritableStream<Bytes | string>;
}

/** glibc's rand(): new Random(seed).next() is what rand() returns after srand(seed). */
export class Random {
  constructor(seed: number);
  /** The next value, 0 to 2147483647. */
  next(): number;
}

/** The window findSeeds searches, and how. */
export interface SearchOptions {
  /** The window's first second: a Date, or whole seconds since 1970; 0 by default. */
  since?: Date | number | undefined;
  /** Its last, 4294967295 (2106-02-07T06:28:15Z) by default. */
  until?: Date | number | undefined;
  /** The most seeds to give, 0 to 1048576; 8 by default (of each line, with
   * lines: 'separate').  All are counted. */
  keep?: number | undefined;
  /** 'joined' (the default): the text's lines are one sequence of draws, as
   * primepairs-encode makes a file.  ('separate', in SeparateSearchOptions:
   * each line may be a run of its own.) */
  lines?: 'joined' | undefined;
  /** Cancels the search, which then rejects with the signal's reason. */
  signal?: AbortSignal | null | undefined;
  /** Hears how many seconds of the window were searched, after each part
   * (with lines: 'separate', counted once for each line: total is the
   * window's seconds times the lines). */
  onProgress?: ((searched: number, total: number) => void) | null | undefined;
}

/** A seed that makes the text, and the second it names. */
export interface FoundSeed {
  seed: number;
  date: Date;
}

/** What findSeeds found. */
export type SearchResult =
  /** count seeds of the window make the text; seeds are the first of them. */
  | { status: 'made'; count: number; seeds: FoundSeed[] }
  /** No seed of the window makes it. */
  | { status: 'none'; count: 0; seeds: FoundSeed[] }
  /** It shows no primes (no byte but 0, or none): each of the window's count seeds makes it. */
  | { status: 'any'; count: number; seeds: FoundSeed[] }
  /** Its line `line` (from 1) is no value line, for reason. */
  | { status: 'refused'; count: 0; seeds: FoundSeed[]; line: number; reason: string };

/** findSeeds' options for a text whose lines may be separate runs: each
 * line is answered as primepairs-decode --when answers it. */
export interface SeparateSearchOptions extends Omit<SearchOptions, 'lines'> {
  lines: 'separate';
}

/** The seeds of the lines before a line that it goes on with: how many, and
 * the first of them. */
export interface Continued {
  count: number;
  seeds: FoundSeed[];
}

/** What findSeeds found for line `line` (from 1) of a text whose lines may
 * be separate runs, as primepairs-decode --when answers it.  count and
 * seeds are the seconds that make the line afresh, continues those of the
 * lines before it that it goes on with, as the lines of a file of
 * primepairs-encode do. */
export type LineResult =
  /** count seconds of the window make it afresh; it continues no line before it. */
  | { line: number; status: 'made'; count: number; seeds: FoundSeed[]; continues: Continued }
  /** It goes on with the lines before it, drawn from continues' seconds;
   * count seconds (0 or more) make it afresh too. */
  | { line: number; status: 'continues'; count: number; seeds: FoundSeed[]; continues: Continued }
  /** No second of the window makes it, afresh or after the lines before it. */
  | { line: number; status: 'none'; count: 0; seeds: FoundSeed[]; continues: Continued }
  /** It shows no primes (no byte but 0, or none): each of the window's count seconds makes it. */
  | { line: number; status: 'any'; count: number; seeds: FoundSeed[]; continues: Continued }
  /** It is no value line, for reason. */
  | { line: number; status: 'refused'; count: 0; seeds: FoundSeed[]; continues: Continued; reason: string };

/** The seeds that make each line of value text, among the seconds of a
 * window, every line searched in one pass over it: one answer a line, in
 * order. */
export function findSeeds(text: Bytes | string, options: SeparateSearchOptions): Promise<LineResult[]>;
/** The seeds that make value text, among the seconds of a window, as
 * primepairs-decode --when finds them: its lines are one sequence of
 * draws, as primepairs-encode makes a file. */
export function findSeeds(text: Bytes | string, options?: SearchOptions | null): Promise<SearchResult>;
/** Either, as options.lines says. */
export function findSeeds(
  text: Bytes | string,
  options?: SearchOptions | SeparateSearchOptions | null,
): Promise<SearchResult | LineResult[]>;

/** The bytes of the WebAssembly module's memory now. */
export function moduleMemory(): number;
