// The page's worker: the package's glue and module run here, off the page's
// thread, and so does all the work on a file: its reading, its coding and
// the gathering of the result, which comes back as one Blob.  The page's
// thread only hears how far it got, so it stays responsive.  Requests are
// answered one at a time, in order:
//   { type: 'hello' }                   -> { type: 'ready' }, once the module is in
//   { type: 'encode', text, seed }      -> { type: 'encoded', values }
//   { type: 'decode', text }            -> { type: 'decoded', bytes, refusals }
//   { type: 'file', file, direction, seed, shown }
//                                       -> { type: 'progress', done } as it reads, then
//                                          { type: 'done', blob, refusals, refused },
//                                          refusals the first `shown` of them
//   { type: 'when', text, since, until } -> { type: 'progress', done, total } after each part, then
//                                          { type: 'found', result }, findSeeds' result
// Any fault is answered { type: 'fault', name, message } instead.
const library = (async () => {
  /* primepairs module */
  return { encode, decode, EncoderStream, DecoderStream, findSeeds };
})();

// The result is gathered in Blobs of about this size, which the browser may
// keep on disk: the worker's own memory stays small.
const PART = 1024 * 1024;

async function codeFile({ file, direction, seed, shown }, { EncoderStream, DecoderStream }) {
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
  const parts = [];
  let chunks = [];
  let held = 0;
  const reader = file.stream().pipeThrough(counted).pipeThrough(coder).getReader();
  for (;;) {
    const { value, done: end } = await reader.read();
    if (end) {
      break;
    }
    chunks.push(value);
    held += value.byteLength;
    if (held >= PART) {
      parts.push(new Blob(chunks));
      chunks = [];
      held = 0;
    }
  }
  parts.push(new Blob(chunks));
  // A browser whose room for Blobs is full may refuse one: said now, not
  // left to a download that fails later.
  try {
    await Promise.all(parts.map((part) => part.slice(0, 1).arrayBuffer()));
  } catch (error) {
    throw new Error(`the browser would not keep the result (${error.message}); close tabs that hold large results, or reload this page, and try again`);
  }
  const type = direction === 'encode' ? 'text/plain' : 'application/octet-stream';
  return { type: 'done', blob: new Blob(parts, { type }), refusals, refused };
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
      return codeFile(request, primepairs);
    case 'when': {
      const { text, since, until } = request;
      const onProgress = (done, total) => postMessage({ type: 'progress', done, total });
      return { type: 'found', result: await primepairs.findSeeds(text, { since, until, onProgress }) };
    }
    default:
      throw new TypeError(`unknown request ${request.type}`);
  }
}

// Requests are handled one after another, in the order they came.
let queue = Promise.resolve();
onmessage = ({ data }) => {
  queue = queue.then(async () => {
    try {
      const answer = await handle(data);
      postMessage(answer, answer.type === 'decoded' ? [answer.bytes.buffer] : []);
    } catch (error) {
      postMessage({ type: 'fault', name: error?.name ?? 'Error', message: String(error?.message ?? error) });
    }
  });
};
