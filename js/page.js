// The page's script: text boxes and files through the worker, which holds
// the package's glue and module.
const $ = (id) => document.getElementById(id);
const status = $('status');
const text = $('text');
const seedBox = $('seed');
const values = $('values');
const fileInput = $('file');
const progress = $('progress');
const cancelButton = $('cancel');
const SHOWN_REFUSALS = 300;
// A file's chunks sent to its worker and not yet coded there: enough to
// keep it busy while the next chunk is read, and memory stays small.
const CHUNKS_AHEAD = 4;
let file = null;
let running = null; // the AbortController of the file being worked on
let busy = false;
const urls = new Map(); // each download link's object URL

function say(message, fault = false) {
  status.textContent = message;
  status.className = fault ? 'fault' : '';
}

function offer(link, blob, name, label) {
  if (urls.has(link)) {
    URL.revokeObjectURL(urls.get(link));
  }
  const url = URL.createObjectURL(blob);
  urls.set(link, url);
  link.href = url;
  link.download = name;
  link.textContent = label;
  link.hidden = false;
}

const workerUrl = URL.createObjectURL(new Blob([$('worker-source').textContent], { type: 'text/javascript' }));

const cancelled = { type: 'fault', name: 'AbortError', message: 'Cancelled.' };

// A worker, whose answers come one by one, in order, as promises; a fault
// rejects.  Output chunks of a file go to onOutput as they come.
class Helper {
  #worker = new Worker(workerUrl);
  #waiting = []; // the promises' ends, for answers not yet in
  #answers = []; // answers not yet asked for
  #closed = false;
  onOutput = null;
  constructor() {
    this.#worker.onmessage = ({ data }) => {
      if (data.type === 'output') {
        this.onOutput?.(data.chunk);
      } else {
        this.#deliver(data);
      }
    };
    this.#worker.onerror = (event) => {
      event.preventDefault();
      this.#deliver({ type: 'fault', name: 'Error', message: event.message || 'the page\'s worker stopped' });
    };
  }
  #deliver(answer) {
    if (this.#waiting.length > 0) {
      this.#waiting.shift()(answer);
    } else {
      this.#answers.push(answer);
    }
  }
  send(message, transfer = []) {
    this.#worker.postMessage(message, transfer);
  }
  async answer() {
    const answer =
      this.#answers.length > 0
        ? this.#answers.shift()
        : this.#closed
          ? cancelled
          : await new Promise((resolve) => this.#waiting.push(resolve));
    if (answer.type === 'fault') {
      throw answer.name === 'RangeError' ? new RangeError(answer.message) : new Error(answer.message);
    }
    return answer;
  }
  async ask(message) {
    this.send(message);
    return this.answer();
  }
  // Stops the worker; whatever waits for it hears that it was cancelled.
  close() {
    this.#worker.terminate();
    this.#closed = true;
    for (const resolve of this.#waiting.splice(0)) {
      resolve(cancelled);
    }
  }
}

// The page's worker, made when the page loads so that its module is ready
// when asked; a new one replaces it after a cancel or a fault in a file.
let helper = new Helper();

// The seed box: empty for the clock, or a whole number the programs take.
function seed() {
  const given = seedBox.value.trim();
  seedBox.removeAttribute('aria-invalid');
  if (given === '') {
    return undefined;
  }
  const number = /^\d{1,10}$/.test(given) ? Number(given) : NaN;
  if (!(number <= 0xffffffff)) {
    seedBox.setAttribute('aria-invalid', 'true');
    seedBox.focus();
    throw new RangeError('The seed must be a whole number from 0 to 4294967295, or empty for the clock.');
  }
  return number;
}

function showRefusals(shown, total) {
  const section = $('refusals');
  const list = $('refusals-list');
  list.replaceChildren(
    ...shown.map(({ line, reason }) => {
      const item = document.createElement('li');
      item.textContent = `Line ${line}: ${reason}`;
      return item;
    }),
  );
  $('refusals-count').textContent =
    total === 0
      ? ''
      : `${total} line${total === 1 ? '' : 's'} refused` +
        (total > shown.length ? `; the first ${shown.length} are listed.` : '.');
  section.hidden = total === 0;
}

// Bytes as text: UTF-8 where they are, each other byte escaped as \xNN.
function shownText(bytes) {
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes), exact: true };
  } catch {
    let shown = '';
    for (const byte of bytes) {
      shown +=
        byte === 0x0a || byte === 0x09 || (byte >= 0x20 && byte < 0x7f)
          ? String.fromCharCode(byte)
          : `\\x${byte.toString(16).padStart(2, '0')}`;
    }
    return { text: shown, exact: false };
  }
}

async function encodeText() {
  say('Encoding…');
  values.value = (await helper.ask({ type: 'encode', text: text.value, seed: seed() })).values;
  showRefusals([], 0);
  $('bytes-download').hidden = true;
  say('Encoded.');
}

async function decodeText() {
  say('Decoding…');
  const { bytes, refusals } = await helper.ask({ type: 'decode', text: values.value });
  const { text: shown, exact } = shownText(bytes);
  text.value = shown;
  showRefusals(refusals.slice(0, SHOWN_REFUSALS), refusals.length);
  const link = $('bytes-download');
  if (exact) {
    link.hidden = true;
  } else {
    offer(link, new Blob([bytes]), 'decoded.bin', 'Download the decoded bytes');
  }
  const refused = refusals.length === 0 ? '' : ` ${refusals.length} line${refusals.length === 1 ? '' : 's'} refused.`;
  say((exact ? 'Decoded.' : 'Decoded; bytes that are not UTF-8 are shown as \\xNN.') + refused, refusals.length > 0);
}

// A file's chunks, an owned buffer each, to send.
function owned(chunk) {
  return chunk.byteOffset === 0 && chunk.byteLength === chunk.buffer.byteLength ? chunk : chunk.slice();
}

// A file through the worker, as a stream: this thread reads it while the
// worker codes what came before; with progress, a cancel and a download.
async function workOnFile(direction) {
  const start = { type: 'start', direction, seed: direction === 'encode' ? seed() : undefined, shown: SHOWN_REFUSALS };
  const worker = helper;
  // The result goes into Blobs as it comes, 1 MB at a time, which the
  // browser may keep on disk: the page's own memory stays small, and the
  // last Blob is made at once.
  const parts = [];
  let chunks = [];
  let held = 0;
  worker.onOutput = (chunk) => {
    chunks.push(chunk);
    held += chunk.byteLength;
    if (held >= 1024 * 1024) {
      parts.push(new Blob(chunks));
      chunks = [];
      held = 0;
    }
  };
  running = new AbortController();
  running.signal.addEventListener('abort', () => worker.close());
  cancelButton.disabled = false;
  $('file-download').hidden = true;
  progress.value = 0;
  say(`${direction === 'encode' ? 'Encoding' : 'Decoding'} ${file.name}…`);
  const reader = file.stream().getReader();
  let result;
  try {
    worker.send(start);
    let ahead = 0;
    let done = 0;
    for (;;) {
      const { value, done: read } = await reader.read();
      if (read) {
        break;
      }
      for (; ahead >= CHUNKS_AHEAD; --ahead) {
        await worker.answer();
      }
      // Sending moves the chunk's buffer to the worker: counted first.
      done += value.byteLength;
      const chunk = owned(value);
      worker.send({ type: 'chunk', chunk }, [chunk.buffer]);
      ++ahead;
      progress.value = done / file.size;
    }
    for (; ahead > 0; --ahead) {
      await worker.answer();
    }
    result = await worker.ask({ type: 'end' });
  } catch (error) {
    // The worker may be anywhere in the file: a new one takes its place.
    worker.close();
    helper = new Helper();
    if (running.signal.aborted) {
      say('Cancelled.');
    } else {
      say(`${file.name} could not be read: ${error.message}`, true);
    }
    return;
  } finally {
    worker.onOutput = null;
    running = null;
    cancelButton.disabled = true;
    reader.cancel().catch(() => {});
  }
  progress.value = 1;
  const { refusals, refused } = result;
  const name =
    direction === 'encode' ? `${file.name}.pp` : file.name.endsWith('.pp') ? file.name.slice(0, -3) : `${file.name}.out`;
  const blob = new Blob([...parts, ...chunks], { type: direction === 'encode' ? 'text/plain' : 'application/octet-stream' });
  offer($('file-download'), blob, name, `Download ${name} (${blob.size.toLocaleString('en')} bytes)`);
  showRefusals(refusals, refused);
  say(`${direction === 'encode' ? 'Encoded' : 'Decoded'} ${file.name}.${refused ? ` ${refused} lines refused.` : ''}`, refused > 0);
}

function useFile(chosen) {
  file = chosen ?? null;
  $('forget').hidden = file === null;
  $('file-download').hidden = true;
  progress.value = 0;
  say(file === null ? 'Encode and Decode work on the text boxes.' : `Encode and Decode now work on ${file.name}.`);
}

async function act(direction) {
  if (busy) {
    return;
  }
  busy = true;
  try {
    if (file !== null) {
      await workOnFile(direction);
    } else if (direction === 'encode') {
      await encodeText();
    } else {
      await decodeText();
    }
  } catch (error) {
    say(error.message, true);
  } finally {
    busy = false;
  }
}

$('encode').addEventListener('click', () => act('encode'));
$('decode').addEventListener('click', () => act('decode'));
cancelButton.addEventListener('click', () => running?.abort());
$('copy').addEventListener('click', async () => {
  try {
    await navigator.clipboard.writeText(values.value);
    say('Value lines copied.');
  } catch {
    values.select();
    say('Copying was refused here: the value lines are selected, to copy by hand.', true);
  }
});
fileInput.addEventListener('change', () => useFile(fileInput.files[0]));
$('forget').addEventListener('click', () => {
  fileInput.value = '';
  useFile(null);
});
const drop = $('drop');
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
document.addEventListener('dragleave', () => drop.classList.remove('over'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  if (event.dataTransfer.files.length > 0) {
    useFile(event.dataTransfer.files[0]);
  }
});
// Ready once the worker has its module.
if (typeof WebAssembly !== 'object') {
  say('This page needs WebAssembly, which this browser does not offer or has turned off.', true);
} else {
  helper.ask({ type: 'hello' }).then(
    () => say('Ready.'),
    (error) => say(`The page could not start: ${error.message}`, true),
  );
}
