// The page's worker: the package's glue and module run here, off the page's
// thread, so that the page stays responsive and a file's reading (on the
// page's thread) and its coding (here) overlap.  The page sends requests
// one at a time or a file's chunks in order; each is answered in order.
//   { type: 'hello' }                   -> { type: 'ready' }, once the module is in
//   { type: 'encode', text, seed }      -> { type: 'encoded', values }
//   { type: 'decode', text }            -> { type: 'decoded', bytes, refusals }
//   { type: 'start', direction, seed, shown }, then { type: 'chunk', chunk }
//   for each chunk and { type: 'end' }  -> { type: 'output', chunk } as the
//   result comes, { type: 'taken' } for each chunk coded, and at the end
//   { type: 'done', refusals, refused }, refusals the first `shown` of them
// Any fault is answered { type: 'fault', name, message } instead.
const library = (async () => {
  /* primepairs module */
  return { encode, decode, EncoderStream, DecoderStream };
})();

// The file being coded: its stream's writer, and its output's reading.
let file = null;

async function startFile({ direction, seed, shown }, { EncoderStream, DecoderStream }) {
  const refusals = [];
  let refused = 0;
  const stream =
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
  const reading = (async () => {
    for await (const chunk of stream.readable) {
      postMessage({ type: 'output', chunk }, [chunk.buffer]);
    }
  })();
  file = { writer: stream.writable.getWriter(), reading, result: () => ({ type: 'done', refusals, refused }) };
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
    case 'start':
      await startFile(request, primepairs);
      return null;
    case 'chunk':
      await file.writer.write(request.chunk);
      return { type: 'taken' };
    case 'end': {
      await file.writer.close();
      await file.reading;
      const result = file.result();
      file = null;
      return result;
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
      if (answer !== null) {
        postMessage(answer, answer.type === 'decoded' ? [answer.bytes.buffer] : []);
      }
    } catch (error) {
      postMessage({ type: 'fault', name: error?.name ?? 'Error', message: String(error?.message ?? error) });
    }
  });
};
