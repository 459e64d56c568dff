// The package against the native programs of a native build, on the same
// fixtures: byte for byte what primepairs-encode prints, what
// primepairs-decode writes and says of each refused line, and the seeds
// primepairs-decode --when finds.
//   PRIMEPAIRS_PACKAGE=build/wasm/js/package PRIMEPAIRS_NATIVE_BIN=build/release node --test js/test/
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';

const packageDir = process.env.PRIMEPAIRS_PACKAGE;
const nativeBin = process.env.PRIMEPAIRS_NATIVE_BIN;
assert.ok(packageDir && nativeBin, 'set PRIMEPAIRS_PACKAGE and PRIMEPAIRS_NATIVE_BIN');
const { encode, encodeBytes, decode, EncoderStream, DecoderStream, Random, findSeeds, moduleMemory } = await import(
  pathToFileURL(join(packageDir, 'index.js')).href
);
// The most bytes encode() gives a string for.
const STRING_DATA_MOST = 16 * 1024 * 1024;

const bytes = (text) => Buffer.from(text, 'latin1');
const latin1 = (chunks) => Buffer.concat(chunks).toString('latin1');
const everyByte = Buffer.from(Array.from({ length: 256 }, (_, b) => b));

function native(program, args, input) {
  const run = spawnSync(join(nativeBin, program), args, { input, maxBuffer: 1 << 30 });
  assert.equal(run.error, undefined);
  return run;
}

// What primepairs-decode says of each refused line of standard input.
function nativeRefusals(stderr) {
  return stderr
    .toString('latin1')
    .split('\n')
    .filter((line) => line !== '')
    .map((line) => {
      const match = /^primepairs-decode: -:(\d+): (.*)$/.exec(line);
      assert.ok(match, `not a refusal: ${line}`);
      return { line: Number(match[1]), reason: match[2] };
    });
}

const fixtures = {
  text: bytes('Hello, world\nsecond line\n'),
  'every byte value': Buffer.concat([everyByte, bytes('\n'), everyByte]),
  'NUL runs': Buffer.concat([Buffer.alloc(100), bytes('a\n'), Buffer.alloc(5), bytes('\n\n')]),
  'CR LF lines': bytes('one\r\ntwo\r\n\r\n'),
  'no final newline': bytes('first\nlast'),
  empty: Buffer.alloc(0),
  'a long line': Buffer.from(Array.from({ length: 200000 }, (_, i) => (i * 131 + 7) % 251)),
};

test('encode prints what primepairs-encode prints', () => {
  for (const [name, input] of Object.entries(fixtures)) {
    for (const seed of [0, 1, 7, 2 ** 31, 2 ** 32 - 1]) {
      for (const zero of [false, true]) {
        const args = [`--seed=${seed}`, ...(zero ? ['-z'] : [])];
        const expected = native('primepairs-encode', args, input).stdout.toString('latin1');
        assert.equal(encode(input, { seed, zero }), expected, `${name}, ${args.join(' ')}`);
      }
    }
  }
  // A string is its UTF-8 bytes.
  assert.equal(encode('grüß\n', { seed: 3 }), encode(Buffer.from('grüß\n', 'utf8'), { seed: 3 }));
});

// Good lines, and lines each refused in its own way.
function valueLines() {
  const good = native('primepairs-encode', ['--seed=5'], fixtures['every byte value']).stdout.toString('latin1');
  const long = native('primepairs-encode', ['--seed=6'], Buffer.alloc(70000, 0x78)).stdout.toString('latin1');
  // Its text comes out in three pieces before the bad pair.
  const longer = native('primepairs-encode', ['--seed=8'], Buffer.alloc(200000, 0x79)).stdout.toString('latin1');
  return {
    good,
    mixed: `1656 792 735 210\n72 144\n4294968952 792\n144 216x\n-72 144\n0 5\n144 216 735\n${good}`,
    'CR LF and no final LF': '144 216\r\n0 0\r\n144 216 144 216',
    'a long line that turns bad, then a good one': `${long.slice(0, -1)}72 144\n144 216\n`,
    'a long good line': long,
    'a line that turns bad after three pieces': `${longer.slice(0, -1)}0 5\n144 216\n`,
    'bytes that are no number': `144 216\n\x00\x7f\xff 1\n${'9'.repeat(30)} 2\n`,
  };
}

test('decode writes and refuses what primepairs-decode writes and refuses', () => {
  for (const [name, text] of Object.entries(valueLines())) {
    for (const zero of [false, true]) {
      const run = native('primepairs-decode', zero ? ['-z'] : [], bytes(text));
      const decoded = decode(bytes(text), { zero });
      assert.deepEqual(Buffer.from(decoded.bytes), run.stdout, `${name}, the bytes`);
      assert.deepEqual(decoded.refusals, nativeRefusals(run.stderr), `${name}, the refusals`);
    }
  }
  // A string is taken as UTF-8, as the program would read its bytes.
  assert.deepEqual(decode('144 216\n').bytes, Uint8Array.from(bytes('H\n')));
});

// Runs chunks through a TransformStream; returns what came out.
async function through(stream, chunks) {
  const out = [];
  const writer = stream.writable.getWriter();
  const reading = (async () => {
    for await (const chunk of stream.readable) {
      out.push(chunk);
    }
  })();
  // A failed write fails the reading too: the write's error is the one told.
  reading.catch(() => {});
  for (const chunk of chunks) {
    await writer.write(chunk);
  }
  await writer.close();
  await reading;
  return out;
}

function randomSplit(data, seed, most) {
  const random = new Random(seed);
  const pieces = [];
  for (let at = 0; at < data.length; ) {
    const size = 1 + (random.next() % most);
    pieces.push(data.subarray(at, at + size));
    at += size;
  }
  return pieces;
}

test('the streams give the same result whatever the split', async () => {
  const input = Buffer.concat(Object.values(fixtures));
  const whole = encode(input, { seed: 9 });
  const lines = valueLines();
  const text = bytes(lines.mixed + lines['a long line that turns bad, then a good one']);
  const wholeDecode = decode(text);
  for (const most of [1, 7, 4096, 100000]) {
    // Pieces of a byte or a few take the start of the input, the rest all of it.
    const some = most < 100 ? 3000 : Infinity;
    const encoded = await through(new EncoderStream({ seed: 9 }), randomSplit(input.subarray(0, some), most, most));
    assert.equal(latin1(encoded), encode(input.subarray(0, some), { seed: 9 }), `encode in pieces of up to ${most}`);

    const refusals = [];
    const onRefusal = (line, reason) => refusals.push({ line, reason });
    const decoded = await through(new DecoderStream({ onRefusal }), randomSplit(text, most + 1, most));
    assert.deepEqual(Buffer.concat(decoded), Buffer.from(wholeDecode.bytes), `decode in pieces of up to ${most}`);
    assert.deepEqual(refusals, wholeDecode.refusals, `refusals in pieces of up to ${most}`);
  }
  // A line refused after its text came out in pieces, itself in pieces.
  const pieces = bytes(lines['a line that turns bad after three pieces']);
  const wholePieces = decode(pieces);
  for (const most of [4096, 100000]) {
    const refusals = [];
    const onRefusal = (line, reason) => refusals.push({ line, reason });
    const decoded = await through(new DecoderStream({ onRefusal }), randomSplit(pieces, most, most));
    assert.deepEqual(Buffer.concat(decoded), Buffer.from(wholePieces.bytes), `pieces, in pieces of up to ${most}`);
    assert.deepEqual(refusals, wholePieces.refusals, `pieces, refusals in pieces of up to ${most}`);
  }
  assert.equal(latin1(await through(new EncoderStream({ seed: 9 }), [input])), whole);
  // Strings are taken too, and a stream of nothing gives nothing.
  assert.equal(latin1(await through(new EncoderStream({ seed: 1 }), ['Hi', '\n'])), encode('Hi\n', { seed: 1 }));
  assert.deepEqual(await through(new DecoderStream(), []), []);
});

test('Random draws what glibc rand() draws', () => {
  for (const seed of [0, 1, 2 ** 31, 2 ** 32 - 1]) {
    const glibc = spawnSync('python3', [
      '-c',
      `import ctypes; c = ctypes.CDLL('libc.so.6'); c.srand(${seed}); print(' '.join(str(c.rand()) for _ in range(400)))`,
    ]);
    assert.equal(glibc.status, 0, String(glibc.stderr));
    const random = new Random(seed);
    const drawn = Array.from({ length: 400 }, () => random.next()).join(' ');
    assert.equal(drawn, String(glibc.stdout).trim(), `seed ${seed}`);
  }
});

test('bad arguments are named', () => {
  const seedError = (seed) => () => encode('x', { seed });
  for (const seed of [-1, 1.5, 2 ** 32, Number.NaN, Infinity]) {
    assert.throws(seedError(seed), { name: 'RangeError', message: /^seed must be an integer from 0 to 4294967295/ });
  }
  for (const seed of ['1', 1n, null, {}]) {
    assert.throws(seedError(seed), { name: 'TypeError', message: /^seed must be/ });
  }
  assert.throws(() => new Random(), { name: 'TypeError', message: /^seed/ });
  assert.throws(() => new Random(-1), { name: 'RangeError', message: /^seed/ });
  assert.throws(() => encode(42), { name: 'TypeError', message: /^data must be/ });
  assert.throws(() => decode({}), { name: 'TypeError', message: /^text must be/ });
  assert.throws(() => new DecoderStream({ onRefusal: 'no' }), { name: 'TypeError', message: /^options\.onRefusal/ });
  return Promise.all([
    assert.rejects(through(new EncoderStream({ seed: 1 }), [42]), { name: 'TypeError', message: /^chunk must be/ }),
    assert.rejects(through(new DecoderStream(), [{}]), { name: 'TypeError', message: /^chunk must be/ }),
  ]);
});

test('memory stays flat on a long stream and on one long line', async () => {
  // 16 MiB of lines, then one line of 16 MiB (about 150 MB of value text),
  // in 1 MiB chunks through both streams: the module's memory does not grow.
  const lines = Buffer.from(Array.from({ length: 1 << 20 }, (_, i) => (i * 37) % 256));
  const line = Buffer.alloc(1 << 20, 0x78);
  for (const [name, block] of [['lines', lines], ['one line', line]]) {
    const before = moduleMemory();
    const encoder = new EncoderStream({ seed: 2 });
    const writer = encoder.writable.getWriter();
    let decodedBytes = 0;
    const reading = (async () => {
      for await (const chunk of encoder.readable.pipeThrough(new DecoderStream())) {
        decodedBytes += chunk.length;
      }
    })();
    await writer.write(block);
    const settled = moduleMemory();
    for (let i = 1; i < 16; ++i) {
      await writer.write(block);
    }
    await writer.close();
    await reading;
    assert.equal(decodedBytes, 16 * block.length, name);
    assert.equal(moduleMemory(), settled, `${name}: the module's memory grew from ${settled} to ${moduleMemory()}`);
    assert.ok(settled - before <= 512 * 1024, `${name}: the streams took ${settled - before} bytes of the module`);
  }
});

test('encode() gives a string up to its bound and a RangeError past it; encodeBytes() takes any size', () => {
  const pattern = Buffer.from('Hi there\n\x80\xff\x01\x00');
  // The last byte encode() takes, and the first it does not.
  const most = Buffer.alloc(STRING_DATA_MOST, pattern);
  assert.ok(encode(most, { seed: 3 }) === native('primepairs-encode', ['--seed=3'], most).stdout.toString('latin1'));
  const over = Buffer.alloc(STRING_DATA_MOST + 1, pattern);
  const pointsOn = { name: 'RangeError', message: /^data is 16777217 bytes, more than the 16777216 .*encodeBytes\(\).*EncoderStream/ };
  assert.throws(() => encode(over), pointsOn);
  assert.ok(Buffer.from(encodeBytes(over, { seed: 3 })).equals(native('primepairs-encode', ['--seed=3'], over).stdout));
  // 60 MB, as bytes and as a string: an error to catch, not the process's end.
  assert.throws(() => encode(new Uint8Array(60e6)), { name: 'RangeError' });
  assert.throws(() => encode('x'.repeat(60e6)), { name: 'RangeError' });
  assert.equal(encodeBytes(new Uint8Array(60e6), { seed: 1 }).length, 60e6 * '0 0 '.length);
});

// The bytes encode() codes at a call into the module.
const ENCODE_BLOCK = 16 * 1024;

test('encodeBytes(): text that runs longer or shorter than its start foretells, and the edges of a block', async () => {
  // Bytes 0 make the shortest text, 4 bytes each; bytes from 0x80 to 0x9c
  // (-128 to -100) the longest, up to 12.
  const shortest = (size) => Buffer.alloc(size, 0);
  const longest = (size) => Buffer.from(Array.from({ length: size }, (_, i) => 0x80 + (i % 29)));
  const text = (size) => Buffer.alloc(size, 'Some text.\n');
  const cases = {
    'one block of the shortest, then the longest': [shortest(ENCODE_BLOCK), longest(5 * ENCODE_BLOCK + 3)],
    'many blocks of the shortest, the last one the longest': [shortest(40 * ENCODE_BLOCK), longest(ENCODE_BLOCK)],
    'the longest, then much of the shortest': [longest(ENCODE_BLOCK), shortest(30 * ENCODE_BLOCK)],
    'text, then the longest at its last byte': [text(3 * ENCODE_BLOCK - 1), longest(1)],
    'a block less a byte': [longest(ENCODE_BLOCK - 1)],
    'a block': [longest(ENCODE_BLOCK)],
    'a block and a byte': [longest(ENCODE_BLOCK + 1)],
    'one byte': [longest(1)],
  };
  for (const [name, parts] of Object.entries(cases)) {
    const data = Buffer.concat(parts);
    for (const zero of [false, true]) {
      const args = ['--seed=12', ...(zero ? ['-z'] : [])];
      const expected = native('primepairs-encode', args, data).stdout;
      const got = encodeBytes(data, { seed: 12, zero });
      assert.ok(Buffer.from(got).equals(expected), `${name}, ${args.join(' ')}`);
      assert.equal(got.byteOffset, 0, name);
      // Its buffer, grown or not, within the most text the data can make.
      assert.ok(got.buffer.byteLength <= 12 * data.length + 4, `${name}: a buffer of ${got.buffer.byteLength} bytes`);
      // A stream's slices foretell from the slices before them.
      assert.ok(Buffer.concat(await through(new EncoderStream({ seed: 12, zero }), parts)).equals(expected), `${name}, streamed`);
    }
  }
});

test('bytes are taken from where a view starts in its buffer, whatever its kind', async () => {
  const buffer = Buffer.from('..Hello\nwörld\n\x00\xff..', 'latin1');
  const inside = new Uint8Array(buffer.buffer, buffer.byteOffset + 2, buffer.length - 4);
  const values = encode(Uint8Array.from(inside), { seed: 5 });
  const valueBuffer = Buffer.from(`xx${values}xx`);
  const valueBytes = new Uint8Array(valueBuffer.buffer, valueBuffer.byteOffset + 2, values.length);
  const views = (of) => ({
    Uint8Array: of,
    DataView: new DataView(of.buffer, of.byteOffset, of.byteLength),
    Int8Array: new Int8Array(of.buffer, of.byteOffset, of.byteLength),
    ArrayBuffer: of.buffer.slice(of.byteOffset, of.byteOffset + of.byteLength),
  });
  for (const [kind, view] of Object.entries(views(inside))) {
    assert.equal(encode(view, { seed: 5 }), values, `encode, ${kind}`);
    assert.equal(latin1([encodeBytes(view, { seed: 5 })]), values, `encodeBytes, ${kind}`);
    assert.equal(latin1(await through(new EncoderStream({ seed: 5 }), [view])), values, `EncoderStream, ${kind}`);
  }
  for (const [kind, view] of Object.entries(views(valueBytes))) {
    assert.deepEqual(decode(view).bytes, Uint8Array.from(inside), `decode, ${kind}`);
    assert.deepEqual(Buffer.concat(await through(new DecoderStream(), [view])), Buffer.from(inside), `DecoderStream, ${kind}`);
  }
  // An element wider than a byte counts its bytes.
  const wide = new Uint16Array(new ArrayBuffer(16), 4, 3).fill(0x4142);
  assert.equal(encode(wide, { seed: 5 }), encode(Buffer.from(wide.buffer, 4, 6), { seed: 5 }));
});

test('options are checked: an unknown name, or a value of the wrong type, is a TypeError that names it', () => {
  const calls = {
    encode: (options) => encode('x', options),
    encodeBytes: (options) => encodeBytes('x', options),
    decode: (options) => decode('144 216\n', options),
    EncoderStream: (options) => new EncoderStream(options),
    DecoderStream: (options) => new DecoderStream(options),
  };
  const wrong = [
    [{ Seed: 7 }, /^options\.Seed is not an option/],
    [{ sed: 7 }, /^options\.sed is not an option/],
    [{ onrefusal: () => {} }, /^options\.onrefusal is not an option/],
    [{ zero: 'no' }, /^options\.zero must be true or false, not string/],
    [{ zero: 1 }, /^options\.zero must be true or false, not number/],
    ['zero', /^options must be an object, not string/],
  ];
  for (const [name, call] of Object.entries(calls)) {
    for (const [options, message] of wrong) {
      assert.throws(() => call(options), { name: 'TypeError', message }, `${name}(${JSON.stringify(options)})`);
    }
    // What every one of them takes.
    call({ zero: false });
    call(null);
  }
  // And what only some take.
  assert.throws(() => decode('', { seed: 1 }), { name: 'TypeError', message: /^options\.seed is not an option/ });
  assert.throws(() => new DecoderStream({ seed: 1 }), { name: 'TypeError', message: /^options\.seed/ });
  assert.throws(() => encode('', { onRefusal: () => {} }), { name: 'TypeError', message: /^options\.onRefusal/ });
  assert.equal(encode('a\0b', { seed: 1, zero: true }), native('primepairs-encode', ['--seed=1', '-z'], bytes('a\0b')).stdout.toString());
});

test('an option given as undefined is the option left out, as the types say', async () => {
  const input = bytes('Hi\0there\n');
  // Without a seed the clock's second seeds: compared within one second.
  for (;;) {
    const second = Math.floor(Date.now() / 1000);
    const [clock, left, given] = [encode(input, { seed: second }), encode(input), encode(input, { seed: undefined, zero: undefined })];
    if (Math.floor(Date.now() / 1000) === second) {
      assert.equal(left, clock);
      assert.equal(given, clock);
      break;
    }
  }
  assert.deepEqual(encodeBytes(input, { seed: 3, zero: undefined }), encodeBytes(input, { seed: 3 }));
  assert.deepEqual(decode('144 216\n72 144\n', { zero: undefined }), decode('144 216\n72 144\n'));
  const told = [];
  const streamed = await through(new DecoderStream({ zero: undefined, onRefusal: undefined }), ['144 216\n72 144\n']);
  assert.deepEqual(latin1(streamed), 'H\n');
  await through(new DecoderStream({ onRefusal: (line) => told.push(line) }), ['72 144\n']);
  assert.deepEqual(told, [1]);
  assert.deepEqual(latin1(await through(new EncoderStream({ seed: 4, zero: undefined }), [input])), encode(input, { seed: 4 }));
  const line = encode('Hello\n', { seed: 77 });
  const options = { since: undefined, until: undefined, keep: undefined, lines: undefined, signal: undefined, onProgress: undefined };
  assert.deepEqual(await findSeeds(line, { ...options, since: 70, until: 80 }), await findSeeds(line, { since: 70, until: 80 }));
  const some = await findSeeds('0 0\n', options);
  assert.deepEqual(some, { status: 'any', count: 2 ** 32, seeds: [] });
});

// The collector, to run on demand, and the finalizers it queues.
setFlagsFromString('--expose-gc');
const gc = runInNewContext('gc');
async function collect() {
  for (let i = 0; i < 4; ++i) {
    gc();
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
}

test('streams dropped unclosed give their module memory back once collected', async () => {
  // Each holds what it may: a decoder part of a long line, an encoder a write.
  const dropMany = () => {
    for (let i = 0; i < 200; ++i) {
      new DecoderStream().writable.getWriter().write('144 216 '.repeat(20000));
      new EncoderStream({ seed: 1 }).writable.getWriter().write('x');
    }
  };
  dropMany();
  await collect();
  const held = moduleMemory();
  dropMany();
  await collect();
  dropMany();
  assert.equal(moduleMemory(), held, 'the next streams did not take what the dropped ones held');
});

test('string chunks split anywhere, inside a surrogate pair too, give what one string gives', async () => {
  // The first and the last pair of surrogates, U+10000 and U+10FFFF, among others.
  const text = 'a😀b\n€\uD800\uDC00𝄞\n\uDBFF\uDFFF\uD800';
  const values = encode(text, { seed: 4 });
  const refused = decode(`144 216 ${text}\n`);
  for (let cut = 0; cut <= text.length; ++cut) {
    const pieces = [text.slice(0, cut), '', text.slice(cut)];
    assert.equal(latin1(await through(new EncoderStream({ seed: 4 }), pieces)), values, `cut at ${cut}`);
    const refusals = [];
    const decoded = await through(new DecoderStream({ onRefusal: (line, reason) => refusals.push({ line, reason }) }), [
      '144 216 ',
      ...pieces,
      '\n',
    ]);
    assert.deepEqual(Buffer.concat(decoded), Buffer.from(refused.bytes), `decode cut at ${cut}`);
    assert.deepEqual(refusals, refused.refusals, `refusals cut at ${cut}`);
  }
  // A high surrogate with no low one after it is U+FFFD, as TextEncoder makes it.
  const lone = new TextEncoder().encode('a\uD83D');
  assert.equal(latin1(await through(new EncoderStream({ seed: 4 }), ['a\uD83D'])), encode(lone, { seed: 4 }));
  assert.equal(
    latin1(await through(new EncoderStream({ seed: 4 }), ['a\uD83D', Uint8Array.of(0x41)])),
    encode(Buffer.concat([lone, Buffer.from('A')]), { seed: 4 }),
  );
});

test('one large write is coded as its reader reads: what waits to be read stays small', async () => {
  const text = Buffer.alloc(40 * 1024 * 1024, 'Hi there\n\xff');
  const values = encodeBytes(Buffer.alloc(20 * 1024 * 1024), { seed: 8 });
  for (const [name, stream, input, expected] of [
    ['encode', new EncoderStream({ seed: 8 }), text, encodeBytes(text, { seed: 8 })],
    ['decode', new DecoderStream(), values, decode(values).bytes],
  ]) {
    await collect();
    const before = process.memoryUsage().arrayBuffers;
    const writer = stream.writable.getWriter();
    const writing = writer.write(input);
    // Nothing read yet: what the stream made waits for the reader.
    await collect();
    const queued = process.memoryUsage().arrayBuffers - before;
    assert.ok(queued < 16 * 1024 * 1024, `${name}: ${queued} bytes wait to be read`);
    const out = [];
    const reading = (async () => {
      for await (const chunk of stream.readable) {
        out.push(chunk);
      }
    })();
    await writing;
    await writer.close();
    await reading;
    assert.ok(Buffer.concat(out).equals(expected), `${name}: the output differs`);
  }
});

test('a reader that cancels, or a writer that aborts, ends both sides and frees the stream at once', async () => {
  const values = encodeBytes(Buffer.alloc(1 << 20, 'Hi\n'), { seed: 2 });
  const kinds = [
    ['EncoderStream', () => new EncoderStream({ seed: 1 }), Buffer.alloc(4 << 20, 'Hi\n')],
    ['DecoderStream', () => new DecoderStream(), values],
  ];
  const held = [];
  for (let round = 0; round < 100; ++round) {
    for (const [name, make, input] of kinds) {
      // A write of many slices, then the reader cancels: the write fails with its reason.
      const cancelled = make();
      const writing = cancelled.writable.getWriter().write(input);
      const taking = cancelled.readable.getReader();
      await taking.read();
      await taking.cancel(new Error('enough'));
      await assert.rejects(writing, { message: 'enough' }, name);
      // The writer aborts: the reader hears why.
      const aborted = make();
      const reader = aborted.readable.getReader();
      await aborted.writable.abort(new Error('stop'));
      await assert.rejects(reader.read(), { message: 'stop' }, name);
      // A chunk that is no bytes fails its write, and the reader hears why.
      const failed = make();
      const failedReader = failed.readable.getReader();
      await assert.rejects(failed.writable.getWriter().write(42), { name: 'TypeError', message: /^chunk must be/ }, name);
      await assert.rejects(failedReader.read(), { name: 'TypeError', message: /^chunk must be/ }, name);
    }
    held.push(moduleMemory());
  }
  // With nothing collected, the 100th round's streams took what the first's gave back.
  assert.equal(held.at(-1), held[0]);
});

// What primepairs-decode --when says of the last line of text, in the
// window: [answer, count, the seeds listed]; of a line that both continues
// the lines before it and is made afresh, the chain it continues, as the
// text is one sequence of draws here.
function nativeWhen(text, since, until) {
  const run = native('primepairs-decode', ['--when', `--since=@${since}`, `--until=@${until}`], bytes(text));
  const last = run.stdout.toString().trim().split('\n').at(-1).split(';')[0];
  const [, answer, count, ...listed] = /^\d+: (\w+) ?(\d*)(.*)$/.exec(last);
  return [answer, Number(count), listed.join('').trim().split(' ').filter((_, i) => i % 2 === 0).filter(Boolean).map(Number)];
}

const SEED_MAX = 2 ** 32 - 1;

test('findSeeds finds what primepairs-decode --when finds, and each seed it gives makes the line', async () => {
  const random = new Random(34);
  const word = () => random.next() * 2 + (random.next() & 1);
  const seeds = [0, 1, 2, 3, 2 ** 31 - 1, 2 ** 31, 2 ** 31 + 1, SEED_MAX - 1, SEED_MAX];
  for (let i = 0; i < 150; ++i) {
    seeds.push(word() >>> 0);
  }
  for (const [i, seed] of seeds.entries()) {
    // 1 to 40 bytes, NULs among them, no LF: one line; some of many lines, as a file.
    const length = 1 + (random.next() % (i % 3 === 0 ? 3 : 40));
    const text = Buffer.from(Array.from({ length }, () => {
      const byte = random.next() % 4 === 0 ? 0 : random.next() % 256;
      return byte === 10 ? 11 : byte;
    }));
    const lines = i % 10 === 9 ? Buffer.concat([text, bytes('\n'), text.subarray(1), bytes('\n\n'), text]) : text;
    const line = encode(lines, { seed });
    // A window around the seed, or ending or starting at it, of 1 to 2^20
    // seeds; clipped at the ends of the 32-bit seeds.
    const size = [1, 2, 3, 4, 5, 7, 8, 9][i % 8] + (i % 4 === 0 ? 0 : random.next() % (1 << 20));
    const offset = [0, size - 1, random.next() % size][i % 3];
    const since = Math.max(0, seed - offset);
    const until = Math.min(SEED_MAX, since + size - 1);
    const found = await findSeeds(line, { since, until, keep: 100 });
    const [answer, count, listed] = nativeWhen(line, since, until);
    const what = `seed ${seed}, ${length} bytes, window ${since} to ${until}`;
    if (answer === 'any') {
      assert.equal(found.status, 'any', what);
      continue;
    }
    assert.equal(found.status, count === 0 ? 'none' : 'made', what);
    assert.equal(found.count, count, what);
    assert.deepEqual(found.seeds.slice(0, 8).map((s) => s.seed), listed, what);
    assert.ok(found.seeds.some((s) => s.seed === seed) || found.count > 100, `${what}: not found`);
    for (const { seed: made, date } of found.seeds) {
      assert.equal(encode(lines, { seed: made }), line, `${what}: seed ${made} does not make the line`);
      assert.equal(date.getTime(), made * 1000);
    }
  }
});

test('findSeeds: lines that show no primes, refused lines, and the kept seeds across the parts of a search', async () => {
  assert.deepEqual(await findSeeds('0 0 0 0\n', { since: 10, until: 19 }), { status: 'any', count: 10, seeds: [] });
  assert.deepEqual(await findSeeds(''), { status: 'any', count: 2 ** 32, seeds: [] });
  for (const text of ['72 144\n', '144 216 1', '504 1224\n72 144\n', '144 216 4294968952\n']) {
    const [refusal] = decode(text).refusals;
    assert.deepEqual(await findSeeds(text), { status: 'refused', count: 0, seeds: [], ...refusal }, text);
  }
  assert.deepEqual(await findSeeds(bytes('504 1224 1995 1365\n'), { since: 1, until: 1 }), {
    status: 'made', count: 1, seeds: [{ seed: 1, date: new Date(1000) }],
  });
  const longer = encode('Hello, world', { seed: 1 });
  assert.deepEqual(await findSeeds(longer, { since: 2, until: 2 ** 20 }), { status: 'none', count: 0, seeds: [] });
  assert.deepEqual((await findSeeds(longer, { since: 0, until: 2 ** 20 })).seeds.map((s) => s.seed), [0, 1]);
  // A byte's line is made by one seed in about 90: more than a part's
  // worth of seeds are kept, and the parts' seeds follow one another.
  const line = encode('x', { seed: 5 });
  const whole = await findSeeds(line, { since: 0, until: 2 ** 23 + 99, keep: 2 ** 20 });
  const first = await findSeeds(line, { since: 0, until: 2 ** 22 - 1, keep: 2 ** 20 });
  const rest = await findSeeds(line, { since: 2 ** 22, until: 2 ** 23 + 99, keep: 2 ** 20 });
  assert.equal(whole.count, first.count + rest.count);
  assert.equal(whole.count, nativeWhen(line, 0, 2 ** 23 + 99)[1]);
  assert.deepEqual(whole.seeds, [...first.seeds, ...rest.seeds]);
  // Fewer kept than found, the room full in the first part or in a later
  // one, or left with a seed to spare: each part goes on from where the
  // last left off and writes no seed past the room.
  const before = moduleMemory();
  for (const keep of [1, 3, first.count - 1, first.count, first.count + 1, first.count + 2, whole.count - 1]) {
    const few = await findSeeds(line, { since: 0, until: 2 ** 23 + 99, keep });
    assert.deepEqual(few, { status: 'made', count: whole.count, seeds: whole.seeds.slice(0, keep) }, `keep ${keep}`);
  }
  assert.equal(moduleMemory(), before);
  assert.equal(latin1([decode('144 216\n').bytes]), 'H\n');
  assert.deepEqual((await findSeeds(line, { until: 2 ** 23, keep: 0 })).seeds, []);
  // Without keep, the seeds primepairs-decode --when lists.
  const listed = await findSeeds(line, { since: 0, until: 2 ** 20 });
  assert.ok(listed.count > listed.seeds.length);
  assert.deepEqual(listed.seeds.map((s) => s.seed), nativeWhen(line, 0, 2 ** 20)[2]);
});

test('findSeeds tells its progress, a part at a time, and a signal cancels it', async () => {
  const line = encode('Hello, world', { seed: 2 ** 31 });
  const told = [];
  const found = await findSeeds(line, { since: 2 ** 31 - 2 ** 22, until: 2 ** 31 + 2 ** 22, onProgress: (...p) => told.push(p) });
  assert.deepEqual(found.seeds.map((s) => s.seed), [2 ** 31]);
  assert.deepEqual(told, [[2 ** 22, 2 ** 23 + 1], [2 ** 23, 2 ** 23 + 1], [2 ** 23 + 1, 2 ** 23 + 1]]);

  const before = moduleMemory();
  for (let i = 0; i < 20; ++i) {
    const controller = new AbortController();
    const searching = findSeeds(line, { signal: controller.signal, onProgress: () => controller.abort() });
    await assert.rejects(searching, { name: 'AbortError' });
  }
  const controller = new AbortController();
  controller.abort(new Error('not now'));
  await assert.rejects(findSeeds(line, { signal: controller.signal }), { message: 'not now' });
  // A cancel frees what the search held.
  assert.equal(moduleMemory(), before);
});

// A timer's turn comes between the parts of a search: a signal that a timer
// fires is heard while the search goes on, not once it ends.
test('findSeeds hears a signal that a timer fires', async () => {
  const line = encode('Hello, world', { seed: 2 ** 32 - 1 });
  const controller = new AbortController();
  let partsAfter = 0;
  setTimeout(() => controller.abort(), 50);
  const searching = findSeeds(line, {
    signal: controller.signal,
    onProgress: () => (partsAfter += controller.signal.aborted ? 1 : 0),
  });
  await assert.rejects(searching, { name: 'AbortError' });
  // The part searched when the timer fired was the last.
  assert.ok(partsAfter <= 1, `${partsAfter} parts searched after the signal`);
});

test('findSeeds checks its options: a TypeError or RangeError that names the option', async () => {
  const cases = [
    [{ since: -1 }, 'RangeError', /^options\.since must be a whole number from 0 to 4294967295 seconds/],
    [{ since: 1.5 }, 'RangeError', /^options\.since must be a whole number/],
    [{ until: 2 ** 32 }, 'RangeError', /^options\.until must be a whole number/],
    [{ until: Number.NaN }, 'RangeError', /^options\.until must be a whole number/],
    [{ since: new Date(-1000) }, 'RangeError', /^options\.since must be from 0 to .*, not 1969-12-31T23:59:59\.000Z$/],
    [{ until: new Date(2 ** 32 * 1000) }, 'RangeError', /^options\.until must be from 0/],
    [{ since: new Date('no date') }, 'RangeError', /^options\.since is an invalid Date/],
    [{ since: 20, until: 19 }, 'RangeError', /^options\.until \(19\) is before options\.since \(20\)/],
    [{ since: new Date(20000), until: new Date(19999) }, 'RangeError', /^options\.until \(19\) is before/],
    [{ since: '2020-01-01' }, 'TypeError', /^options\.since must be a Date or a number of seconds, not string/],
    [{ until: null }, 'TypeError', /^options\.until must be a Date or a number of seconds, not null/],
    [{ keep: -1 }, 'RangeError', /^options\.keep must be a whole number from 0 to 1048576, not -1/],
    [{ keep: 2 ** 20 + 1 }, 'RangeError', /^options\.keep must be/],
    [{ keep: '8' }, 'TypeError', /^options\.keep must be a number/],
    [{ signal: {} }, 'TypeError', /^options\.signal must be an AbortSignal/],
    [{ onProgress: 'yes' }, 'TypeError', /^options\.onProgress must be a function/],
    [{ Since: 0 }, 'TypeError', /^options\.Since is not an option/],
    [{ seed: 1 }, 'TypeError', /^options\.seed is not an option/],
    ['all', 'TypeError', /^options must be an object/],
  ];
  for (const [options, name, message] of cases) {
    await assert.rejects(findSeeds('144 216\n', options), { name, message }, JSON.stringify(options));
  }
  await assert.rejects(findSeeds(42), { name: 'TypeError', message: /^text must be/ });
  // The window's ends are inclusive, in whole seconds of a Date.
  const found = await findSeeds('504 1224 1995 1365\n', { since: new Date(1999), until: new Date(1000) });
  assert.deepEqual(found.seeds.map((s) => s.seed), [1]);
});

test('findSeeds takes text of any size: it stops at the first refused line, and holds no more than the values', async () => {
  // 70 MB of lines, each refused: the first is told, and no list of them all is made.
  const refused = await findSeeds(Buffer.alloc(70_000_000, '72 144\n'));
  assert.equal(refused.status, 'refused');
  assert.equal(refused.line, 1);
  // 40 M values, 20 M bytes 0 and then a text, from one seed: each value
  // reaches the search, which draws the line's pairs from that seed on.
  const text = Buffer.concat([Buffer.alloc(20_000_000), Buffer.from('Hello, world')]);
  const file = encodeBytes(text, { seed: 7 });
  assert.deepEqual(await findSeeds(file.subarray(0, 80_000_000), { since: 5, until: 9 }), { status: 'any', count: 5, seeds: [] });
  assert.deepEqual((await findSeeds(file, { since: 6, until: 8 })).seeds.map((s) => s.seed), [7]);
});

// What primepairs-decode --when answers for each line of text, in the
// window, as findSeeds with lines: 'separate' gives it (the first eight
// seeds of each, as the program lists them).
function nativeLines(text, since, until) {
  const run = native('primepairs-decode', ['--when', `--since=@${since}`, `--until=@${until}`], text);
  const seeds = (field) => {
    const [count, ...listed] = field.trim().split(' ');
    return { count: Number(count), seeds: listed.filter((_, i) => i % 2 === 0).map(Number) };
  };
  const none = { count: 0, seeds: [] };
  return run.stdout.toString('latin1').split('\n').filter(Boolean).map((answer) => {
    const [, number, what] = /^(\d+): (.*)$/.exec(answer);
    const line = Number(number);
    if (what.startsWith('refused: ')) {
      return { line, status: 'refused', count: 0, seeds: [], continues: none, reason: what.slice('refused: '.length) };
    }
    if (what.startsWith('any: ')) {
      return { line, status: 'any', count: until - since + 1, seeds: [], continues: none };
    }
    if (what.startsWith('none: ')) {
      return { line, status: 'none', count: 0, seeds: [], continues: none };
    }
    const made = /(?:^|; )made ([^;]*)$/.exec(what);
    const continues = /^continues ([^;]*)/.exec(what);
    return {
      line,
      status: continues ? 'continues' : 'made',
      ...(made ? seeds(made[1]) : none),
      continues: continues ? seeds(continues[1]) : none,
    };
  });
}

// findSeeds' answers, their seeds as numbers.
const plainAnswers = (answers) =>
  answers.map(({ seeds, continues, ...rest }) => ({
    ...rest,
    seeds: seeds.map((s) => s.seed),
    continues: { count: continues.count, seeds: continues.seeds.map((s) => s.seed) },
  }));

// A log of mixed lines around seconds of a window: separate runs of a few
// bytes each (NULs among them, and lines that start with them), files of
// many lines joined, with a NUL line and short lines among theirs, lines
// of one to five bytes, NUL lines, empty lines, refused lines, and two
// runs in one line.
function mixedLog(random, since, until, lines) {
  const seed = () => since + (random.next() % (until - since + 1));
  const text = (most, nul = 4) =>
    Buffer.from(Array.from({ length: 1 + (random.next() % most) }, () => {
      const byte = random.next() % nul === 0 ? 0 : random.next() % 256;
      return byte === 10 ? 11 : byte;
    }));
  const line = (data) => encode(Buffer.concat([data, bytes('\n')]), { seed: seed() });
  const parts = [];
  for (let i = 0; i < lines; ++i) {
    switch (random.next() % 8) {
      case 0:
        parts.push(line(text(5)));
        break;
      case 1: {
        const file = [text(12), Buffer.alloc(random.next() % 3), text(3), text(20, 1000)];
        parts.push(encode(Buffer.concat(file.flatMap((part) => [part, bytes('\n')])), { seed: seed() }));
        break;
      }
      case 2:
        parts.push(['\n', '0 0\n', '0 0 0 0 0 0\n', '72 144\n', '144 216 1\n', '1 2 3\n', '504 1224\r\n'][random.next() % 7]);
        break;
      case 3:
        parts.push(line(Buffer.concat([Buffer.alloc(1 + (random.next() % 4)), text(10)])));
        break;
      case 4:
        // Without its LF: the next run's values go on in the same line.
        parts.push(encode(text(16, 1000), { seed: seed() }));
        break;
      default:
        parts.push(line(text(16, 1000)));
    }
  }
  return bytes(parts.join(''));
}

test("findSeeds with lines: 'separate' answers each line as primepairs-decode --when does", async () => {
  const random = new Random(42);
  // Windows of a million seconds and less, at the seeds' ends and middle.
  for (const [since, until] of [[0, 2 ** 20], [2 ** 31 - 2 ** 19, 2 ** 31 + 2 ** 19], [SEED_MAX - 2 ** 20, SEED_MAX],
    [1_700_000_000, 1_700_003_000]]) {
    const log = mixedLog(random, since, until, 120);
    const found = await findSeeds(log, { since, until, lines: 'separate' });
    assert.deepEqual(plainAnswers(found), nativeLines(log, since, until), `window ${since} to ${until}`);
    // Each seed found makes its line, afresh.
    const lines = log.toString('latin1').split('\n').map((line) => `${line.replace(/\r$/, '')}\n`);
    for (const { line, seeds } of found.slice(0, 40)) {
      for (const { seed } of seeds.slice(0, 2)) {
        assert.equal(encode(decode(lines[line - 1]).bytes, { seed }).trimEnd(), lines[line - 1].trimEnd());
      }
    }
  }
  // The window's seeds at its ends: 0 and 1 make the same lines, and
  // 2^31 - 1, 2^31 and 2^32 - 1 are each found, in windows that end there.
  for (const [seed, since, until] of [[0, 0, 2 ** 16], [1, 0, 1], [2 ** 31 - 1, 2 ** 31 - 2 ** 16, 2 ** 31 - 1],
    [2 ** 31, 2 ** 31, 2 ** 31], [2 ** 31, 2 ** 31 - 5, 2 ** 31 + 5], [SEED_MAX, SEED_MAX - 9, SEED_MAX]]) {
    const log = bytes(encode('job done\n', { seed }) + encode('job done\nand more', { seed: since }));
    const found = await findSeeds(log, { since, until, lines: 'separate' });
    assert.deepEqual(plainAnswers(found), nativeLines(log, since, until), `seed ${seed}`);
    assert.ok(found[0].seeds.some((s) => s.seed === seed), `seed ${seed}`);
  }
});

test("findSeeds with lines: 'separate': a line that continues the lines before it and is made afresh too", async () => {
  // Seed 2000000000 makes lines 2 to 4; line 2 continues line 1 by chance
  // too, and line 3 is made afresh by many seeds of the window.
  const log = bytes(encode('ab\n', { seed: 1000 }) + encode('xy\ncd\nlonger line\n', { seed: 2_000_000_000 }));
  const [since, until] = [1_999_000_000, 2_001_000_000];
  const found = await findSeeds(log, { since, until, lines: 'separate' });
  assert.deepEqual(plainAnswers(found), nativeLines(log, since, until));
  assert.equal(found[3].status, 'continues');
  assert.deepEqual(found[3].continues.seeds.map((s) => s.seed), [2_000_000_000]);
  // A first line of NUL bytes alone: the next line goes on from every
  // seed, in a window of one second.
  const nul = bytes(encode('\0\nHello\n', { seed: 2787449272 }));
  const [zeros, hello] = await findSeeds(nul, { since: 2787449272, until: 2787449272, lines: 'separate' });
  assert.equal(zeros.status, 'any');
  assert.equal(hello.status, 'continues');
  assert.deepEqual(plainAnswers([zeros, hello]), nativeLines(nul, 2787449272, 2787449272));
  // A line of one byte that exactly 64 seeds make, and one more: the line
  // after it, which continues it, is held to each chain.
  const line = encode('x', { seed: 5000 });
  const near = await findSeeds(line, { since: 0, until: 20000, keep: 100 });
  for (const made of [63, 64, 65]) {
    const window = [near.seeds[0].seed, near.seeds[made - 1].seed];
    const file = bytes(encode('x\nyz\n', { seed: near.seeds[made - 2].seed }) + encode('x\n', { seed: 5000 }) + '0 0\n');
    const answers = await findSeeds(file, { since: window[0], until: window[1], lines: 'separate' });
    assert.equal(answers[0].count, made);
    assert.deepEqual(plainAnswers(answers), nativeLines(file, ...window), `${made} seeds`);
  }
});

test("findSeeds with lines: 'separate': batches of lines and of values, and the chains that cross them", async () => {
  // More lines than a batch holds, a file's lines across its end; and a
  // line of some 4 M values, a batch of its own, continued by the next.
  // The program's batch is 16,384 lines: the file's first four lines end
  // the batch and its next three start the next one.
  const before = 16382;
  const refused = '72 144\n'.repeat(before);
  const long = Buffer.alloc(2 ** 21 + 3, 0x61);
  const log = Buffer.concat([
    bytes(refused),
    bytes(encode('one\n\0\ntwo\nthree\n', { seed: 70 })),
    encodeBytes(Buffer.concat([long, bytes('\nend\n')]), { seed: 90 }),
    bytes(encode('last', { seed: 80 })),
  ]);
  const found = await findSeeds(log, { since: 60, until: 100, lines: 'separate' });
  assert.equal(found.length, before + 4 + 2 + 1);
  assert.deepEqual(plainAnswers(found), nativeLines(log, 60, 100));
  assert.deepEqual(found.slice(before).map((a) => a.status), ['made', 'any', 'continues', 'continues', 'made', 'continues', 'made']);
});

test("findSeeds with lines: 'separate': progress, a cancel, keep, an empty text and the option's checks", async () => {
  const log = bytes(encode('first\n', { seed: 2 ** 31 }) + encode('second\n', { seed: 2 ** 31 + 1 }) + '72 144\n');
  const told = [];
  const total = 2 ** 23 + 1;
  const found = await findSeeds(log, { since: 2 ** 31 - 2 ** 22, until: 2 ** 31 + 2 ** 22, lines: 'separate', onProgress: (...p) => told.push(p) });
  assert.deepEqual(found.map((a) => a.seeds.map((s) => s.seed)), [[2 ** 31], [2 ** 31 + 1], []]);
  // The window's seconds once for each of the three lines.
  assert.deepEqual(told, [[2 ** 22 * 3, 3 * total], [2 ** 23 * 3, 3 * total], [3 * total, 3 * total]]);
  const before = moduleMemory();
  for (let i = 0; i < 5; ++i) {
    const controller = new AbortController();
    await assert.rejects(findSeeds(log, { lines: 'separate', signal: controller.signal, onProgress: () => controller.abort() }),
      { name: 'AbortError' });
  }
  // A timer's turn comes between the parts: the part searched when it
  // fired was the last.
  const controller = new AbortController();
  let partsAfter = 0;
  setTimeout(() => controller.abort(), 50);
  await assert.rejects(findSeeds(log, {
    lines: 'separate', signal: controller.signal, onProgress: () => (partsAfter += controller.signal.aborted ? 1 : 0),
  }), { name: 'AbortError' });
  assert.ok(partsAfter <= 1, `${partsAfter} parts searched after the signal`);
  assert.equal(moduleMemory(), before);
  // keep: the first seeds of each line, all counted; the chains are
  // followed whatever it is.
  // Over two parts, the first of which finds firstPart seeds of line 1.
  const short = bytes(encode('x\ny\n', { seed: 500 }) + encode('z\n', { seed: 700 }));
  const window = { since: 0, until: 2 ** 22 + 2 ** 18, lines: 'separate' };
  const all = await findSeeds(short, { ...window, keep: 2 ** 20 });
  const firstPart = (await findSeeds(short, { ...window, until: 2 ** 22 - 1, keep: 0 }))[0].count;
  for (const keep of [0, 1, 3, 100, firstPart, firstPart + 1]) {
    const some = await findSeeds(short, { ...window, keep });
    assert.deepEqual(some, all.map((a) => ({ ...a, seeds: a.seeds.slice(0, keep), continues: { ...a.continues, seeds: a.continues.seeds.slice(0, keep) } })), `keep ${keep}`);
  }
  assert.ok(all[0].seeds.length === all[0].count && all[0].count > 100);
  // A text of one byte and no LF is a line, which the progress counts.
  const once = [];
  assert.equal((await findSeeds('5', { since: 1, until: 10, lines: 'separate', onProgress: (...p) => once.push(p) }))[0].status, 'refused');
  assert.deepEqual(once, [[10, 10]]);
  assert.deepEqual(await findSeeds('', { lines: 'separate' }), []);
  assert.deepEqual(await findSeeds('\n', { lines: 'separate' }), [{ line: 1, status: 'any', count: 2 ** 32, seeds: [], continues: { count: 0, seeds: [] } }]);
  // 'joined' is the default.
  assert.deepEqual(await findSeeds(short, { since: 400, until: 600, lines: 'joined' }), await findSeeds(short, { since: 400, until: 600 }));
  for (const [lines, name, message] of [
    ['Separate', 'RangeError', /^options\.lines must be 'joined' or 'separate', not 'Separate'$/],
    [true, 'TypeError', /^options\.lines must be 'joined' or 'separate', not boolean$/],
    [null, 'TypeError', /^options\.lines must be 'joined' or 'separate', not object$/],
  ]) {
    await assert.rejects(findSeeds(short, { lines }), { name, message }, String(lines));
  }
});
