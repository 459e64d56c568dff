// The seed search: the seconds whose draws make a value text.

// The most seeds findSeeds() gives (it gives the module's SEEDS_KEPT by
// default); it counts them all.
const SEEDS_KEPT_MOST = 1 << 20;
const SEARCH_STATUS = ['done', 'stopped', 'any', 'bad line'];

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

// How findSeeds takes the text's lines: one sequence of draws, as a file
// of primepairs-encode, or each line a run of its own, which may go on
// with the lines before it.
const LINES = ['joined', 'separate'];

function checkSearchOptions(options) {
  const checked = checkOptions(options, ['since', 'until', 'keep', 'lines', 'signal', 'onProgress']);
  const { keep = cConstants().SEEDS_KEPT, lines = 'joined', signal = null, onProgress = null } = checked;
  if (!LINES.includes(lines)) {
    throw new (typeof lines === 'string' ? RangeError : TypeError)(
      `options.lines must be 'joined' or 'separate', not ${typeof lines === 'string' ? `'${lines}'` : typeof lines}`,
    );
  }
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
  return { since, until, keep, lines, signal, onProgress };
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
 * a window, as primepairs-decode --when finds them.  By default the text's
 * lines are one sequence of draws, as primepairs-encode makes a file, so
 * one line of primepairs is one line.  Searched a part at a time, each of
 * which onProgress(searched, total) hears of and after which signal may
 * cancel it.  Resolves to { status, count, seeds, line, reason }: status
 * 'made' (count seeds make it; seeds, the first `keep` of them, each {
 * seed, date }), 'none', 'any' (no byte but 0, or none: every seed makes
 * it) or 'refused' (line, from 1, is no value line, for reason).  With
 * lines: 'separate', each line is answered as its own run, or as one that
 * goes on with the lines before it: an array of answers, in the order of
 * the lines (separateSeeds). */
export async function findSeeds(text, options) {
  const input = bytesOf(text, 'text');
  const checked = checkSearchOptions(options);
  checked.signal?.throwIfAborted();
  return checked.lines === 'separate' ? separateSeeds(input, checked) : joinedSeeds(input, checked);
}

async function joinedSeeds(input, { since, until, keep, signal, onProgress }) {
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
  let countsAt = 0;
  const steps = yielder();
  try {
    seedsAt = allocate(Math.max(4 * keep, 4));
    countsAt = allocate(16);
    readValues(input, new Int32Array(wasm().memory.buffer, valuesAt, count));
    new Float64Array(wasm().memory.buffer, countsAt, 2).fill(0);
    let found = 0;
    let kept = 0;
    const { SEARCH_PART } = cConstants();
    for (let first = since; ; first += SEARCH_PART) {
      const last = Math.min(first + SEARCH_PART - 1, until);
      const status = SEARCH_STATUS[wasm().find_seeds(valuesAt, count, first, last, seedsAt, keep, countsAt)];
      [found, kept] = new Float64Array(wasm().memory.buffer, countsAt, 2);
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
    return { status: found === 0 ? 'none' : 'made', count: found, seeds: seedList(seedsAt, kept) };
  } finally {
    steps.close();
    [valuesAt, seedsAt, countsAt].forEach((pointer) => wasm().free(pointer));
  }
}

// A line's kind, as the module's answers tell it.
const LINE_KIND = ['good', 'any', 'refused'];

const LF = 0x0a;

function lineCount(input) {
  let lines = 0;
  for (let at = input.indexOf(LF); at !== -1; at = input.indexOf(LF, at + 1)) {
    ++lines;
  }
  return lines + (input.length > 0 && input[input.length - 1] !== LF ? 1 : 0);
}

// Seeds as findSeeds gives them.
const seedList = (pointer, size) =>
  Array.from(new Uint32Array(wasm().memory.buffer, pointer, size), (seed) => ({ seed, date: new Date(seed * 1000) }));

// The answers of the batch just searched, for its lines from line on.
function batchAnswers(search, answered, line, total) {
  const w = wasm();
  const answers = [];
  for (let i = 0; i < answered; ++i) {
    const seeds = (made) => ({ count: w.answer_count(search, i, made), seeds: seedList(w.answer_seeds(search, i, made), w.answer_seeds_size(search, i, made)) });
    const kind = LINE_KIND[w.answer_kind(search, i)];
    const number = line + i;
    if (kind === 'refused') {
      answers.push({ line: number, status: 'refused', count: 0, seeds: [], continues: { count: 0, seeds: [] }, reason: cString(w.answer_reason(search, i)) });
    } else if (kind === 'any') {
      answers.push({ line: number, status: 'any', count: total, seeds: [], continues: { count: 0, seeds: [] } });
    } else {
      const made = seeds(1);
      const continues = seeds(0);
      const status = continues.count > 0 ? 'continues' : made.count > 0 ? 'made' : 'none';
      answers.push({ line: number, status, count: made.count, seeds: made.seeds, continues });
    }
  }
  return answers;
}

// Each line of the text answered as primepairs-decode --when answers it:
// the seeds that make it afresh, and those of the lines before it that it
// goes on with.  The module reads the lines a batch at a time, and
// searches a batch's lines in one pass over the window, a part at a time;
// the progress counts the window's seconds once for each line.
async function separateSeeds(input, { since, until, keep, signal, onProgress }) {
  const total = until - since + 1;
  const lines = lineCount(input);
  const search = wasm().lines_new(since, until, keep);
  if (search === 0) {
    throw new RangeError('primepairs: out of memory');
  }
  const steps = yielder();
  const answers = [];
  try {
    const { SEARCH_PART } = cConstants();
    for (let at = 0; at < input.length; ) {
      // The next batch's lines, into the module.
      let full = false;
      let batchLines = 0;
      while (at < input.length && !full) {
        const lf = input.indexOf(LF, at);
        const end = lf === -1 ? input.length : lf;
        const room = wasm().lines_room(search, end - at);
        heap().set(input.subarray(at, end), room);
        full = wasm().lines_add(search, lf === -1 ? 0 : 1) !== 0;
        at = end + 1;
        ++batchLines;
      }
      const before = answers.length;
      const searched = wasm().lines_start(search) !== 0;
      if (searched) {
        for (let first = since; ; first += SEARCH_PART) {
          const last = Math.min(first + SEARCH_PART - 1, until);
          wasm().lines_search(search, first, last);
          onProgress?.(before * total + (last - since + 1) * batchLines, lines * total);
          if (last === until) {
            break;
          }
          await steps.next();
          signal?.throwIfAborted();
        }
      }
      const answered = wasm().lines_answer(search);
      answers.push(...batchAnswers(search, answered, before + 1, total));
      if (!searched) {
        onProgress?.(answers.length * total, lines * total);
      }
      await steps.next();
      signal?.throwIfAborted();
    }
    return answers;
  } finally {
    steps.close();
    wasm().lines_free(search);
  }
}
