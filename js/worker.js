// The page's worker: the package's glue and module run here, off the page's
// thread, and so does all the work on a file: its reading, its coding, and
// the writing of the result, to a file the user chose as it is made, or
// gathered as one Blob.  The page's thread only hears how far it got, so it
// stays responsive.  Requests are answered one at a time, in order:
//   { type: 'hello' }                   -> { type: 'ready' }, once the module is in
//   { type: 'encode', text, seed }      -> { type: 'encoded', values }
//   { type: 'decode', text }            -> { type: 'decoded', bytes, refusals }
//   { type: 'file', file, direction, seed, shown, handle }
//                                       -> { type: 'progress', done } as it reads, then
//                                          { type: 'done', blob, size, refusals, refused },
//                                          refusals the first `shown` of them; with a
//                                          file handle, the result is written there and
//                                          blob is null
//   { type: 'when', text, since, until } -> { type: 'progress', done, total } after each part, then
//                                          { type: 'found', result }, findSeeds' answers, each
//                                          line's, of lines: 'separate'
// Any fault is answered { type: 'fault', name, message } instead.  Out of
// turn, { type: 'cancel' } stops the file being coded: what was written of
// it is thrown away, the file the user chose left as it was before, or
// removed if it was new, and the request answered
// { type: 'fault', name: 'AbortError', message } with what became of it.
const library = (async () => {
  /* primepairs module */
  return { encode, decode, EncoderStream, DecoderStream, findSeeds };
})();

// The result is gathered in Blobs of about this size, which the browser may
// keep on disk: the worker's own memory stays small.
const PART = 1024 * 1024;
const WRITE = 4 * 1024 * 1024;
const AHEAD = 4 * WRITE;

// The file request under way, which a cancel stops.
let running = null;

// Chunks of the result, gathered into Blobs of about PART bytes.
class BlobParts {
  parts = [];
  #chunks = [];
  #held = 0;
  add(chunk) {
    this.#chunks.push(chunk);
    this.#held += chunk.byteLength;
    if (this.#held >= PART) {
      this.parts.push(new Blob(this.#chunks));
      this.#chunks = [];
      this.#held = 0;
    }
  }
  end() {
    this.parts.push(new Blob(this.#chunks));
    this.#chunks = [];
  }
}

async function codeFile({ file, direction, seed, shown, handle }, { EncoderStream, DecoderStream }) {
  const refusals = [];
  let refused = 0;
  const coder =
    direction === 'encode'
      ? new EncoderStream({ seed })
      : new DecoderStream({
          onRefusal: (line, reason) => {
            refused += 1;
            if (refusals.length < shown) {
              refusals.push({ line, reason });
            }
          },
        });
  // How far the reading got, told each time it passes another 1/200th.
  let done = 0;
  let told = 0;
  const counted = new TransformStream({
    transform(chunk, controller) {
      done += chunk.byteLength;
      if (done - told >= file.size / 200) {
        told = done;
        postMessage({ type: 'progress', done });
      }
      controller.enqueue(chunk);
    },
  });
  const coded = file.stream().pipeThrough(counted).pipeThrough(coder);
  running = new AbortController();
  const { signal } = running;
  if (handle) {
    return { type: 'done', blob: null, size: await saveTo(handle, coded, signal), refusals, refused };
  }
  const gathered = new BlobParts();
  let size = 0;
  await coded.pipeTo(
    new WritableStream({
      write(chunk) {
        gathered.add(chunk);
        size += chunk.byteLength;
      },
    }),
    { signal },
  );
  gathered.end();
  // A browser whose room for Blobs is full may refuse one: said now, not
  // left to a download that fails later.
  try {
    await Promise.all(gathered.parts.map((part) => part.slice(0, 1).arrayBuffer()));
  } catch (error) {
    throw new Error(
      `the browser would not keep the result (${error.message}); close tabs that hold large results, or reload this page, and try again`,
    );
  }
  const type = direction === 'encode' ? 'text/plain' : 'application/octet-stream';
  return { type: 'done', blob: new Blob(gathered.parts, { type }), size, refusals, refused };
}

// Writes the coded stream to the file the user chose, as it is made; the
// browser keeps what is written aside and puts it in the file's place at
// the end.  Returns its size.  A cancel or a fault throws what was written
// away: a file the save picker made, still empty, is removed.
async function saveTo(handle, coded, signal) {
  const before = (await handle.getFile()).size;
  const out = (await handle.createWritable()).getWriter();
  const reader = coded.getReader();
  let size = 0;
  try {
    await writeAhead(reader, out, signal, (bytes) => {
      size += bytes;
    });
  } catch (error) {
    const reason = signal.aborted ? signal.reason : error;
    await Promise.allSettled([out.abort(reason), reader.cancel(reason)]);
    const empty = before === 0 && (await handle.getFile()).size === 0;
    let left = `${handle.name} was left as it was before`;
    if (empty) {
      try {
        await handle.remove();
        left = `the empty ${handle.name} was removed`;
      } catch {
        left = `${handle.name} was left empty`;
      }
    }
    if (signal.aborted) {
      throw Object.assign(new Error(`Cancelled: nothing was saved, and ${left}.`), { name: 'AbortError' });
    }
    throw new Error(`${error?.message ?? error}; nothing was saved, and ${left}`);
  }
  return size;
}

// Writing is the browser's work, in its own process, and takes longer than
// the coding: the coding goes on while up to AHEAD bytes are being written,
// rather than waiting for each write.  Each write is a call to the browser,
// so the chunks are gathered into writes of about WRITE bytes.  Tells
// counted(bytes) of each chunk; throws a write's fault, or the signal's
// reason once it is aborted.
async function writeAhead(reader, out, signal, counted) {
  let chunks = [];
  let held = 0;
  let writing = 0;
  let failed = null;
  let written = null; // wakes the coding when a write ends
  const write = () => {
    const all = new Uint8Array(held);
    let at = 0;
    for (const chunk of chunks) {
      all.set(chunk, at);
      at += chunk.byteLength;
    }
    chunks = [];
    held = 0;
    writing += all.byteLength;
    out.write(all).then(
      () => {
        writing -= all.byteLength;
        written?.();
      },
      (error) => {
        failed ??= { error };
        written?.();
      },
    );
  };
  const check = () => {
    signal.throwIfAborted();
    if (failed !== null) {
      throw failed.error;
    }
  };
  for (;;) {
    const { done, value } = await reader.read();
    check();
    if (done) {
      break;
    }
    counted(value.byteLength);
    chunks.push(value);
    held += value.byteLength;
    if (held >= WRITE) {
      write();
    }
    while (writing > AHEAD && failed === null && !signal.aborted) {
      await new Promise((resolve) => {
        written = resolve;
        signal.addEventListener('abort', resolve, { once: true });
      });
      written = null;
    }
    check();
  }
  if (held > 0) {
    write();
  }
  // Resolves once every write is done; a write's fault rejects it.
  await out.close();
  check();
}

async function handle(request) {
  const primepairs = await library;
  switch (request.type) {
    case 'hello':
      return { type: 'ready' };
    case 'encode':
      return { type: 'encoded', values: primepairs.encode(request.text, { seed: request.seed }) };
    case 'decode': {
      const { bytes, refusals } = primepairs.decode(request.text);
      return { type: 'decoded', bytes, refusals };
    }
    case 'file':
      try {
        return await codeFile(request, primepairs);
      } finally {
        running = null;
      }
    case 'when': {
      const { text, since, until } = request;
      const onProgress = (done, total) => postMessage({ type: 'progress', done, total });
      return { type: 'found', result: await primepairs.findSeeds(text, { since, until, lines: 'separate', onProgress }) };
    }
    default:
      throw new TypeError(`unknown request ${request.type}`);
  }
}

// Requests are handled one after another, in the order they came.
let queue = Promise.resolve();
onmessage = ({ data }) => {
  if (data.type === 'cancel') {
    running?.abort();
    return;
  }
  queue = queue.then(async () => {
    try {
      const answer = await handle(data);
      postMessage(answer, answer.type === 'decoded' ? [answer.bytes.buffer] : []);
    } catch (error) {
      postMessage({ type: 'fault', name: error?.name ?? 'Error', message: String(error?.message ?? error) });
    }
  });
};
